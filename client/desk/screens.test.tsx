import { fireEvent, render, screen, within } from '@testing-library/preact';
import type { AccountRecord } from '../core/api';
import { ok, setupApi } from '../core/api/testing';
import type { Navigator } from '../core/app/registry';
import { DeskSectionPage } from './screens';
import { CONFIG, METRICS } from './testing';

const account = (role: 'ADMIN' | 'OWNER' | null): AccountRecord | null =>
  role === null ? null : { user: { role, fullName: 'Avery Castillo', email: 'owner@demo.test' } };

function show(role: 'ADMIN' | 'OWNER' | null, section: string, ...answers: Response[]) {
  const setup = setupApi({ token: 't', answers });
  const nav = { home: vi.fn(), land: vi.fn(), signedOut: vi.fn() } as unknown as Navigator;
  render(<DeskSectionPage api={setup.api} me={account(role)} nav={nav} entry={{ kind: 'desk', section }} />);
  const sections = () =>
    within(screen.getByRole('navigation', { name: 'Desk sections' }))
      .getAllByRole('button')
      .map((b) => b.textContent);
  return { ...setup, nav, sections };
}

describe('the business figures are the owner’s', () => {
  const FIVE = ['Overview', 'User support', 'Reports', 'Audit trail', 'Configuration'];
  const SIX = ['Overview', 'User support', 'Reports', 'Audit trail', 'Business', 'Configuration'];

  it.each([
    { role: 'ADMIN', sections: FIVE },
    { role: 'OWNER', sections: SIX },
  ] as const)('the navigation of an $role on the configuration', async ({ role, sections }) => {
    const view = show(role, 'config', ok(CONFIG));
    expect(view.sections()).toEqual(sections);
    expect(screen.getByRole('button', { name: 'Configuration' })).toHaveAttribute('aria-current', 'page');
    await screen.findByText('2 of 5 not working.');
  });

  it('an owner opens the business figures from the navigation and reads them', async () => {
    const view = show('OWNER', 'config', ok(CONFIG));
    fireEvent.click(screen.getByRole('button', { name: 'Business' }));
    expect(view.nav.land).toHaveBeenCalledWith({ kind: 'desk', section: 'business' });
    await screen.findByText('2 of 5 not working.');
  });

  it.each([
    { name: 'the owner', role: 'OWNER' },
    { name: 'an account not known yet', role: null },
  ] as const)('$name on the business section: figures asked for, navigation as for an owner', async ({ role }) => {
    const view = show(role, 'business', ok(METRICS));
    expect(view.sections()).toEqual(SIX);
    expect(await screen.findByText(/^Last 30 days, compared with the 30 before/)).toBeVisible();
    expect(view.requests.map((r) => new URL(r.url).pathname)).toEqual(['/api/v1/admin/metrics']);
  });

  it('a dispatcher sent to the business section is refused without asking, and gets no Business entry', () => {
    const view = show('ADMIN', 'business');
    expect(view.sections()).toEqual(FIVE);
    expect(screen.getByRole('alert')).toHaveTextContent(
      'This account cannot open this page. Vazovodo needs two-step sign-in turned on, under Account.',
    );
    expect(screen.queryByText(/Last \d+ days/)).toBeNull();
    expect(view.requests).toEqual([]);
  });

  it('an unknown section is the configuration', async () => {
    const view = show('ADMIN', 'toString', ok(CONFIG));
    expect(await screen.findByText('2 of 5 not working.')).toBeVisible();
    expect(view.requests.map((r) => new URL(r.url).pathname)).toEqual(['/api/v1/admin/config']);
  });
});
