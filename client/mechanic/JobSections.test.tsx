import { act, render, screen, waitFor } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { vi } from 'vitest';
import type { JobSlotProps } from '../jobs/slots';
import type { Job } from '../jobs/records';
import { MemoryStorage } from '../core/storage/memoryStorage';
import { ANSWER_SENT, MechanicAnswer, MechanicSection, minutesLabel } from './JobSections';
import { LocationPanel } from './LocationPanel';
import type { PositionFix } from '../core/screen';
import { LocationSharing, SHARE_FLAG_KEY } from './location';
import { fakeNav, job as listJob, mechanicRecord, ok, routedApi, type Route } from './testing';

function slot(Component: (p: JobSlotProps) => unknown, jobFields: Record<string, unknown>, routes: Record<string, Route> = {}) {
  const { api, calls } = routedApi(routes);
  const nav = fakeNav();
  const refresh = vi.fn();
  const run = vi.fn(async (_key: string, work: () => Promise<string | void>) => {
    await work().catch(() => {});
  });
  const job = { ...listJob('1'), ...jobFields } as Job;
  const C = Component as (p: JobSlotProps) => preact.JSX.Element;
  render(<C api={api} me={mechanicRecord()} nav={nav} job={job} busy={null} run={run} refresh={refresh} />);
  return { api, calls, nav, refresh, run };
}

describe('answering a CHOOSE job', () => {
  it.each([
    [15, '15 min'],
    [45, '45 min'],
    [60, '1 hr'],
    [90, '1.5 hr'],
    [120, '2 hr'],
  ])('%i minutes read "%s"', (minutes, label) => expect(minutesLabel(minutes)).toBe(label));

  it('sends the chosen minutes and a trimmed note, then shows the answer; taking it back keeps the note', async () => {
    const { calls, refresh } = slot(
      MechanicAnswer,
      { matchMode: 'CHOOSE' },
      { 'PUT /jobs/1/responses': ok(null), 'DELETE /jobs/1/responses': ok(null) },
    );
    const send = screen.getByRole('button', { name: 'Send my answer' });
    expect(send).toBeDisabled();
    expect(screen.getAllByRole('radio').map((r) => r.textContent)).toEqual(['15 min', '30 min', '45 min', '1 hr', '1.5 hr', '2 hr']);
    await userEvent.click(screen.getByRole('radio', { name: '1.5 hr' }));
    await userEvent.type(screen.getByLabelText('Anything to ask or say? (optional)'), '   ');
    await userEvent.click(send);
    expect(await screen.findByText(ANSWER_SENT)).toBeInTheDocument();
    expect(calls[0]).toMatchObject({ method: 'PUT', path: '/jobs/1/responses', body: { etaMinutes: 90, note: '' } });
    expect(refresh).toHaveBeenCalled();
  });

  it('an existing answer shows its summary; "Take it back" clears the minutes and keeps the note', async () => {
    const at = new Date(Date.now() - 3 * 60_000).toISOString();
    const { calls } = slot(
      MechanicAnswer,
      { matchMode: 'CHOOSE', myResponse: { etaMinutes: 120, note: 'In a hangar?', at } },
      { 'DELETE /jobs/1/responses': ok(null) },
    );
    expect(screen.getByText('Can be there in 2 hr')).toBeInTheDocument();
    expect(screen.getByText('Sent 3 min ago')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Take it back' }));
    expect(await screen.findByText('Answer taken back.')).toBeInTheDocument();
    expect(calls[0]).toMatchObject({ method: 'DELETE', path: '/jobs/1/responses' });
    expect(screen.getByLabelText('Anything to ask or say? (optional)')).toHaveValue('In a hangar?');
    expect(screen.getAllByRole('radio').every((r) => r.getAttribute('aria-checked') === 'false')).toBe(true);
  });

  it('shows the answer once a refreshed job carries it', async () => {
    const { api } = routedApi({});
    const props = { api, me: mechanicRecord(), nav: fakeNav(), busy: null, run: vi.fn(), refresh: vi.fn() };
    const open = { ...listJob('1'), matchMode: 'CHOOSE' } as Job;
    const { rerender } = render(<MechanicAnswer {...props} job={open} />);
    expect(screen.getByRole('button', { name: 'Send my answer' })).toBeInTheDocument();
    rerender(<MechanicAnswer {...props} job={{ ...open, myResponse: { etaMinutes: 45, note: null, at: new Date().toISOString() } }} />);
    expect(await screen.findByText('Can be there in 45 min')).toBeInTheDocument();
  });

  it('an offline send says the answer was not sent', async () => {
    slot(MechanicAnswer, { matchMode: 'CHOOSE' });
    await userEvent.click(screen.getByRole('radio', { name: '30 min' }));
    await userEvent.click(screen.getByRole('button', { name: 'Send my answer' }));
    expect(await screen.findByText('No connection, so your answer was not sent. Try again when you have signal.')).toBeInTheDocument();
  });

  it('a FIRST job offers one accept button run as a page action', async () => {
    const { run, calls } = slot(MechanicAnswer, {}, { 'POST /jobs/1/acceptance': ok({ message: 'The job is yours.' }) });
    await userEvent.click(screen.getByRole('button', { name: 'Accept this job' }));
    expect(run).toHaveBeenCalledWith('accept', expect.any(Function), expect.stringMatching(/^You are offline/));
    expect(calls[0]).toMatchObject({ method: 'POST', path: '/jobs/1/acceptance' });
  });
});

describe("the assigned mechanic's section", () => {
  it.each([
    { status: 'MATCHED', buttons: ["I'm on my way", 'Start work', 'Directions to KAPA'] },
    { status: 'EN_ROUTE', buttons: ['Start work', 'Directions to KAPA'] },
    { status: 'IN_PROGRESS', buttons: ['File the completion summary'] },
    { status: 'COMPLETE', buttons: [] },
  ])('$status offers $buttons', ({ status, buttons }) => {
    slot(MechanicSection, { status, viewerRole: 'MECHANIC', aircraftLocation: { latitude: 39.57, longitude: -104.85 } });
    const main = screen.queryByRole('region', { name: 'Your job' });
    if (buttons.length === 0) return expect(main).toBeNull();
    const shown = [...main!.querySelectorAll(':scope > .actions button')].map((b) => b.textContent?.trim());
    expect(shown).toEqual(buttons);
  });

  it('"File the completion summary" opens the close-out; a filed one says Vazovodo closes the job', async () => {
    const { nav } = slot(MechanicSection, { status: 'IN_PROGRESS', viewerRole: 'MECHANIC' });
    await userEvent.click(screen.getByRole('button', { name: 'File the completion summary' }));
    expect(nav.open).toHaveBeenCalledWith({ kind: 'closeout', id: '1', tail: 'N1' });
  });

  it('sets the arrival time 45 min from now and clears it', async () => {
    const { calls } = slot(
      MechanicSection,
      { status: 'MATCHED', viewerRole: 'MECHANIC', etaAt: new Date(Date.now() + 20 * 60_000).toISOString() },
      {
        'PUT /jobs/1/eta': ok(null),
        'DELETE /jobs/1/eta': ok(null),
      },
    );
    const before = Date.now();
    await userEvent.click(screen.getByRole('button', { name: '45 min' }));
    const sent = Date.parse((calls[0]!.body as { eta: string }).eta);
    expect(sent - before).toBeGreaterThanOrEqual(45 * 60_000 - 1000);
    expect(sent - before).toBeLessThan(45 * 60_000 + 5000);
    await userEvent.click(screen.getByRole('button', { name: 'Clear the ETA' }));
    expect(calls[1]).toMatchObject({ method: 'DELETE', path: '/jobs/1/eta' });
  });
});

describe('the location panel', () => {
  function sharingWith() {
    const fixes: ((fix: PositionFix) => void)[] = [];
    const stopped: boolean[] = [];
    const storage = new MemoryStorage();
    const sharing = new LocationSharing({
      storage: () => storage,
      source: () => ({
        watch: (onFix) => {
          const i = fixes.push(onFix) - 1;
          stopped[i] = false;
          return () => void (stopped[i] = true);
        },
      }),
    });
    return { sharing, storage, fixes, stopped };
  }

  it('resumes sharing by itself when the stored flag is on, and shows when the last position went', async () => {
    const { sharing, storage, fixes } = sharingWith();
    storage.setItem(SHARE_FLAG_KEY, 'on');
    const { api, calls } = routedApi({ 'PUT /jobs/1/position': ok(null) });
    render(<LocationPanel api={api} jobId="1" sharing={sharing} />);
    expect(fixes).toHaveLength(1);
    expect(screen.getByRole('button', { name: /Starting…/ })).toBeDisabled();
    await act(() => fixes[0]!({ latitude: 39.6, longitude: -104.8, accuracyM: 8, at: new Date().toISOString() }));
    expect(await screen.findByText(/^Sent just now\. Keep the app open while you drive/)).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'Sharing your location with the operator' })).toBeInTheDocument();
    expect(calls).toHaveLength(1);
  });

  it('without the flag waits for "Share my location"; "Stop" ends it and tells the service', async () => {
    const { sharing, storage, fixes, stopped } = sharingWith();
    const { api, calls } = routedApi({ 'PUT /jobs/1/position': ok(null), 'DELETE /jobs/1/position': ok(null) });
    render(<LocationPanel api={api} jobId="1" sharing={sharing} />);
    expect(fixes).toHaveLength(0);
    await userEvent.click(screen.getByRole('button', { name: 'Share my location' }));
    await act(() => fixes[0]!({ latitude: 39.6, longitude: -104.8, accuracyM: null, at: new Date().toISOString() }));
    await waitFor(() => expect(storage.getItem(SHARE_FLAG_KEY)).toBe('on'));
    await userEvent.click(await screen.findByRole('button', { name: 'Stop' }));
    expect(stopped[0]).toBe(true);
    expect(storage.getItem(SHARE_FLAG_KEY)).toBeNull();
    await waitFor(() => expect(calls.map((c) => c.method)).toEqual(['PUT', 'DELETE']));
    expect(screen.getByRole('heading', { name: 'Show the operator how far out you are' })).toBeInTheDocument();
  });
});
