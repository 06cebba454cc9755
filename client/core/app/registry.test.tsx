import { render, screen } from '@testing-library/preact';
import { createBrowserApiClient } from '../api';
import { MemoryTokenStore } from '../storage/tokenStore';
import { Cache } from '../storage/cache';
import { browserStorage } from '../storage/storage';
import { AppRoot } from './AppRoot';
import { ScreenRegistry, type ScreenProps } from './registry';

// The core knows no domain: a registry of its own, filled here as a domain would fill the page's.
function testRegistry() {
  const registry = new ScreenRegistry();
  const Home = ({ me }: ScreenProps) => <h1>Home of {me?.user.fullName}</h1>;
  registry.registerScreens(
    { kind: 'operatorHome', frame: 'roomy', load: () => Promise.resolve(Home) },
    { kind: 'deskHome', frame: 'wide', load: () => Promise.resolve(Home) },
  );
  registry.registerTabs(
    { key: 'later', order: 5, label: 'Later', icon: 'bell', roles: ['OPERATOR'], screen: 'operatorHome' },
    { key: 'jobs', order: 0, label: 'Your jobs', icon: 'clipboard', roles: ['OPERATOR', null], screen: 'operatorHome' },
    { key: 'jobs', order: 0, label: 'Desk', icon: 'queue', roles: ['ADMIN'], screen: 'deskHome' },
  );
  return registry;
}

describe('the screen registry', () => {
  it('orders the tabs of a role and refuses a kind registered twice', () => {
    const registry = testRegistry();
    expect(registry.tabsFor('OPERATOR').map((t) => t.label)).toEqual(['Your jobs', 'Later']);
    expect(registry.tabsFor('ADMIN').map((t) => t.label)).toEqual(['Desk']);
    expect(registry.tabsFor('MECHANIC')).toEqual([]);
    expect(() => registry.registerScreens({ kind: 'deskHome', frame: 'wide', load: () => Promise.reject(new Error('x')) })).toThrow(
      'The screen kind "deskHome" is registered twice.',
    );
  });

  it('lets the app root show a registered screen in its frame, loaded on first use', async () => {
    new Cache(browserStorage).write('me', { user: { role: 'ADMIN', fullName: 'Dee', email: 'd@example.com' } });
    const api = createBrowserApiClient({ tokens: new MemoryTokenStore('tok'), fetchFn: () => Promise.reject(new TypeError('offline')) });
    const { container } = render(<AppRoot api={api} registry={testRegistry()} />);
    expect(await screen.findByRole('heading', { name: 'Home of Dee' })).toBeInTheDocument();
    expect(container.querySelector('.frame')).toHaveClass('wide');
  });
});
