import { act, render, screen, waitFor } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import './domains';
import { createBrowserApiClient, type AccountRecord, type FetchFn } from './core/api';
import { Cache } from './core/storage/cache';
import { browserStorage } from './core/storage/storage';
import { MemoryTokenStore } from './core/storage/tokenStore';
import { App } from './core/App';

const operator: AccountRecord = { user: { role: 'OPERATOR', fullName: 'Olive Operator', email: 'o@example.com' } };
const mechanic: AccountRecord = { user: { role: 'MECHANIC', fullName: 'Max Mechanic', email: 'm@example.com' } };

function answer(data: unknown, status = 200): Response {
  return new Response(JSON.stringify(status < 300 ? { data } : { error: data }), {
    status,
    headers: { 'Content-Type': 'application/json' },
  });
}

/** A transport that answers GET /me from a queue of deferred answers the test settles itself. */
function deferredMe() {
  const waiting: Array<(response: Response) => void> = [];
  const fetchFn: FetchFn = (url, init) => {
    if (url.endsWith('/me') && init.method === 'GET') return new Promise((resolve) => waiting.push(resolve));
    if (url.endsWith('/auth/session') && init.method === 'POST') return Promise.resolve(answer({ token: 'fresh' }));
    if (url.endsWith('/auth/session') && init.method === 'DELETE') return Promise.resolve(new Response(null, { status: 204 }));
    return Promise.reject(new TypeError('Failed to fetch'));
  };
  return { fetchFn, waiting };
}

function tabNames(): string[] {
  const nav = screen.getByRole('navigation', { name: 'Sections' });
  return [...nav.querySelectorAll('button')].map((b) => b.textContent ?? '');
}

describe('App', () => {
  it('starts at sign-in with the e-mail field focused when no token is stored', () => {
    const api = createBrowserApiClient({ tokens: new MemoryTokenStore(), fetchFn: () => Promise.reject(new TypeError('offline')) });
    render(<App api={api} />);
    expect(screen.getByRole('heading', { name: 'Umbra Vazovodo' })).toBeInTheDocument();
    expect(screen.getByLabelText('Email')).toHaveFocus();
  });

  it('starts signed in from a stored token and the cached record, even with no connection', async () => {
    new Cache(browserStorage).write('me', operator);
    const api = createBrowserApiClient({ tokens: new MemoryTokenStore('stored'), fetchFn: () => Promise.reject(new TypeError('offline')) });
    render(<App api={api} />);
    expect(tabNames()).toEqual(['Your jobs', 'Aircraft', 'Activity', 'Account']);
    expect(await screen.findByRole('heading', { name: 'Your jobs' })).toBeInTheDocument();
  });

  it('keeps an account answer from an earlier session out of the current one', async () => {
    const { fetchFn, waiting } = deferredMe();
    const api = createBrowserApiClient({ tokens: new MemoryTokenStore('stored'), fetchFn });
    render(<App api={api} />);
    expect(screen.getByText('Checking your account…')).toBeInTheDocument();

    await userEvent.click(screen.getByRole('button', { name: 'Account' }));
    await userEvent.click(await screen.findByRole('button', { name: 'Sign out' }));
    await userEvent.type(await screen.findByLabelText('Email'), 'o@example.com');
    await userEvent.type(screen.getByLabelText('Password'), 'correct horse battery');
    await userEvent.click(screen.getByRole('button', { name: 'Sign in' }));
    await waitFor(() => expect(waiting).toHaveLength(2));

    // The second session's own answer arrives first, then the first session's late one.
    await act(async () => waiting[1]!(answer(operator)));
    await waitFor(() => expect(tabNames()).toContain('Aircraft'));
    await act(async () => waiting[0]!(answer(mechanic)));
    expect(tabNames()).toEqual(['Your jobs', 'Aircraft', 'Activity', 'Account']);
  });
});

describe('App: the account record', () => {
  it('starts from a malformed cached record without crashing, drops it and asks the service', async () => {
    browserStorage().setItem('umbra.cache.v1.me', JSON.stringify({ value: { client: {} }, storedAt: Date.now() }));
    const fetchFn: FetchFn = () => Promise.reject(new TypeError('offline'));
    const api = createBrowserApiClient({ tokens: new MemoryTokenStore('stored'), fetchFn });
    render(<App api={api} />);
    expect(screen.getByText('Checking your account…')).toBeInTheDocument();
    expect(browserStorage().getItem('umbra.cache.v1.me')).toBeNull();
  });

  it.each(['focus', 'online'])('fetches the record again on %s when the first fetch failed and nothing is cached', async (event) => {
    let online = false;
    const fetchFn: FetchFn = (url) => {
      if (!online || !url.endsWith('/me')) return Promise.reject(new TypeError('Failed to fetch'));
      return Promise.resolve(answer(operator));
    };
    const api = createBrowserApiClient({ tokens: new MemoryTokenStore('stored'), fetchFn });
    render(<App api={api} />);
    await act(async () => undefined);
    expect(screen.getByText('Checking your account…')).toBeInTheDocument();
    online = true;
    await act(async () => {
      window.dispatchEvent(new Event(event));
    });
    await waitFor(() => expect(tabNames()).toEqual(['Your jobs', 'Aircraft', 'Activity', 'Account']));
    expect(await screen.findByRole('heading', { name: 'Your jobs' })).toBeInTheDocument();
  });
});

it('signing out returns to sign-in at once while the service has not answered', async () => {
  new Cache(browserStorage).write('me', operator);
  const fetchFn: FetchFn = (url, init) => {
    if (url.endsWith('/auth/session') && init.method === 'DELETE') return new Promise<Response>(() => undefined);
    return Promise.reject(new TypeError('Failed to fetch'));
  };
  const api = createBrowserApiClient({ tokens: new MemoryTokenStore('stored'), fetchFn });
  render(<App api={api} />);
  await userEvent.click(screen.getByRole('button', { name: 'Account' }));
  await userEvent.click(await screen.findByRole('button', { name: 'Sign out' }));
  expect(await screen.findByLabelText('Email')).toBeInTheDocument();
  expect(browserStorage().getItem('umbra.cache.v1.me')).toBeNull();
});
