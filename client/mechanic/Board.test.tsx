import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { BoardPage, CERTIFICATE_PENDING, ID_MISSING, ID_PENDING } from './Board';
import { fail, fakeNav, job, mechanicRecord, ok, routedApi, type Route } from './testing';

function showBoard(routes: Record<string, Route>, me = mechanicRecord(), cachedBoard?: unknown[]) {
  const { api, calls, storage } = routedApi({ 'GET /me': ok(me), 'GET /me/jobs': ok([]), ...routes });
  if (cachedBoard) api.cache.write('board', cachedBoard, Date.now() - 5 * 60_000);
  const nav = fakeNav();
  render(<BoardPage api={api} me={me} nav={nav} entry={{ kind: 'board' }} />);
  return { api, calls, nav, storage };
}

describe('the mechanic board', () => {
  it.each([
    { name: 'certificate pending', mechanic: { verificationStatus: 'PENDING', idVerification: 'UNVERIFIED' }, line: CERTIFICATE_PENDING },
    { name: 'ID pending', mechanic: { verificationStatus: 'VERIFIED', idVerification: 'PENDING' }, line: ID_PENDING },
    { name: 'ID not started', mechanic: { verificationStatus: 'VERIFIED', idVerification: 'UNVERIFIED' }, line: ID_MISSING },
  ])('tells a mechanic whose $name why they cannot take work', async ({ mechanic, line }) => {
    showBoard({ 'GET /jobs': ok([]) }, mechanicRecord({ isAvailable: false, ...mechanic }));
    expect(await screen.findByText(line)).toBeInTheDocument();
    expect(screen.getByText('Off duty')).toBeInTheDocument();
    expect(await screen.findByText(/You are off duty\. Turn yourself on duty/)).toBeInTheDocument();
  });

  it('draws from the cache first, says how old it is, then shows the fresh board', async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const { calls } = showBoard({ 'GET /jobs': async () => (await gate, ok([job('1'), job('2')])) }, mechanicRecord(), [job('1')]);
    expect(screen.getByRole('button', { name: 'N1' })).toBeInTheDocument();
    expect(screen.getByText(/Showing the board as of/)).toBeInTheDocument();
    release();
    expect(await screen.findByRole('button', { name: 'N2' })).toBeInTheDocument();
    expect(screen.queryByText(/Showing the board as of/)).toBeNull();
    expect(calls.some((c) => c.path === '/me/jobs')).toBe(true);
  });

  it('a FIRST job taken by somebody else shows the service sentence and refreshes the lists', async () => {
    let boards = 0;
    const { calls } = showBoard({
      'GET /jobs': () => ok(boards++ === 0 ? [job('1'), job('2', { matchMode: 'CHOOSE' })] : []),
      'POST /jobs/1/acceptance': fail(409, 'conflict', 'Another mechanic took this job first.'),
    });
    await userEvent.click(await screen.findByRole('button', { name: 'Accept N1' }));
    expect(await screen.findByText('Another mechanic took this job first.')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole('button', { name: 'N1' })).toBeNull());
    expect(calls.filter((c) => c.method === 'GET' && c.path === '/jobs')).toHaveLength(2);
  });

  it('disables every Accept while one runs and says why an offline accept failed', async () => {
    let release!: () => void;
    showBoard({
      'GET /jobs': ok([job('1'), job('2')]),
      'POST /jobs/1/acceptance': () => new Promise((r) => (release = () => r('offline'))),
    });
    await userEvent.click(await screen.findByRole('button', { name: 'Accept N1' }));
    expect(screen.getByRole('button', { name: 'Accept N1' })).toHaveTextContent('Accepting…');
    expect(screen.getByRole('button', { name: 'Accept N2' })).toBeDisabled();
    release();
    expect(await screen.findByText(/You are offline\. Accepting a job needs a connection/)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Accept N2' })).toBeEnabled();
  });

  it('a CHOOSE job offers Respond, which opens the job page', async () => {
    const { nav } = showBoard({ 'GET /jobs': ok([job('7', { matchMode: 'CHOOSE' })]) });
    await userEvent.click(await screen.findByRole('button', { name: 'Respond to N7' }));
    expect(nav.open).toHaveBeenCalledWith({ kind: 'job', id: '7' });
    expect(screen.getByText('Operator choosing')).toBeInTheDocument();
  });

  it('shows own jobs in a side column and keeps the error banner after a failed refresh', async () => {
    showBoard({
      'GET /me/jobs': ok([job('9', { status: 'EN_ROUTE' })]),
      'GET /jobs': fail(500, 'internal', 'The board is resting.'),
    });
    expect(
      await screen.findByText('The board is not updating. The board is resting. You are seeing what this device already knows.'),
    ).toBeInTheDocument();
    expect(await screen.findByRole('complementary', { name: 'Your jobs' })).toHaveTextContent('En route');
  });

  it('keeps an accepted job off the board when a focus read sent before the accept answers after it', async () => {
    // Each list answers the opening at once, holds its focus read, and after the accept shows the job taken.
    const held: Array<() => void> = [];
    const answers = (opening: unknown[], afterAccept: unknown[]) => {
      let asked = 0;
      return () => {
        asked += 1;
        if (asked === 1) return ok(opening);
        if (asked === 2) return new Promise<Response>((resolve) => held.push(() => resolve(ok(opening))));
        return ok(afterAccept);
      };
    };
    showBoard({
      'GET /jobs': answers([job('1'), job('2')], [job('2')]),
      'GET /me/jobs': answers([], [job('1', { status: 'ACCEPTED' })]),
      'POST /jobs/1/acceptance': ok({ message: 'The job is yours.' }),
    });
    const accept = await screen.findByRole('button', { name: 'Accept N1' });
    fireEvent.focus(window);
    await waitFor(() => expect(held).toHaveLength(2));
    await userEvent.click(accept);
    const yours = await screen.findByRole('complementary', { name: 'Your jobs' });
    expect(within(yours).getByRole('button', { name: 'N1' })).toBeInTheDocument();
    // The late answers are let go, and every step of their handling runs, before looking again.
    for (const release of held) release();
    await act(() => new Promise((settled) => setTimeout(settled, 0)));
    expect(screen.queryByRole('button', { name: 'Accept N1' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Accept N2' })).toBeInTheDocument();
    expect(within(screen.getByRole('complementary', { name: 'Your jobs' })).getByRole('button', { name: 'N1' })).toBeInTheDocument();
  });

  it('a 401 on the refresh returns to sign-in', async () => {
    const { nav } = showBoard({ 'GET /jobs': fail(401, 'unauthenticated', 'Sign in again.') });
    await waitFor(() => expect(nav.signedOut).toHaveBeenCalled());
  });
});
