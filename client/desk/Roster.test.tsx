import { fireEvent, render, screen, within } from '@testing-library/preact';
import { ApiError, type ApiClient } from '../core/api';
import type { Navigator } from '../core/app/registry';
import { useDeskAction } from './hooks';
import type { OverviewPanelProps } from './overviewPanels';
import { ActionNotice } from './pieces';
import type { Overview } from './records';
import { RosterPanel } from './Roster';
import { RosterLine } from './RosterRow';
import type { Roster, RosterRow } from './rosterRecords';

const decideMechanic = vi.fn(() => Promise.resolve());
const setSuspension = vi.fn(() => Promise.resolve());
vi.mock('./api', () => ({
  decideMechanic: (...args: unknown[]) => decideMechanic(...(args as [])),
  setSuspension: (...args: unknown[]) => setSuspension(...(args as [])),
  checkCertificate: () => Promise.resolve({}),
  clearFaaRecheck: () => Promise.resolve(),
}));

const api = {} as ApiClient;

function aRow(patch: Partial<RosterRow> = {}): RosterRow {
  return {
    id: 'u1',
    fullName: 'Lena Fischer',
    verifiedName: null,
    lastNote: null,
    available: true,
    suspended: false,
    suspendedReason: null,
    duplicateCertificates: 0,
    rating: null,
    joinedAt: '2026-03-04T10:00:00Z',
    homeBase: 'KBJC',
    ratings: 'Airframe, Powerplant',
    isIA: false,
    verification: 'PENDING',
    idCheck: { status: 'VERIFIED', label: 'ID verified' },
    faa: { status: 'MATCH_AP', label: 'Listed, A&P', detail: 'The register lists it.' },
    certificateNumber: '4188302',
    certCheck: { status: 'NOT_RUN', label: 'Not checked', note: null },
    ...patch,
  };
}

function aRoster(patch: Partial<Roster> = {}): Roster {
  return {
    rows: [aRow()],
    total: 1,
    tab: 'pending',
    search: null,
    counts: { pending: 1, verified: 7, suspended: 2, rejected: 1, all: 11 },
    pending: 1,
    next: null,
    ...patch,
  };
}

/** Actions as the overview runs them: one at a time, the outcome recorded. */
function actionsLog() {
  const notices: unknown[] = [];
  return {
    notices,
    actions: {
      busy: null,
      run: async (_key: string, perform: () => Promise<unknown>) => {
        notices.push(await perform());
        return true;
      },
      reasonsOf: () => ({}),
    } as OverviewPanelProps['actions'],
  };
}

function showRoster(roster: Roster, change = vi.fn()) {
  const data = { roster } as unknown as Overview;
  render(<RosterPanel api={api} nav={{} as Navigator} data={data} query={{}} change={change} actions={actionsLog().actions} />);
  return change;
}

const onOpenJobs = vi.fn();

function showRow(row: RosterRow, confirm: (question: string) => boolean = () => true) {
  const log = actionsLog();
  render(
    <table>
      <tbody>
        <RosterLine row={row} api={api} actions={log.actions} onOpenJobs={onOpenJobs} confirm={confirm} />
      </tbody>
    </table>,
  );
  return log.notices;
}

/** A row acting through the desk's own one-at-a-time action, as on the overview. */
function LiveRow({ row }: { row: RosterRow }) {
  const actions = useDeskAction(() => undefined);
  return (
    <>
      <ActionNotice notice={actions.notice} />
      <table>
        <tbody>
          <RosterLine row={row} api={api} actions={actions} onOpenJobs={onOpenJobs} />
        </tbody>
      </table>
    </>
  );
}

afterEach(() => vi.clearAllMocks());

describe('the roster', () => {
  it('shows every tab with its count, the current one marked, and a tab drops the cursor but keeps the search', () => {
    const change = showRoster(aRoster({ search: 'fis', total: 1 }));
    const tabs = within(screen.getByRole('navigation', { name: 'Roster tabs' })).getAllByRole('button');
    expect(tabs.map((t) => t.textContent)).toEqual(['Waiting 1', 'Approved 7', 'Suspended 2', 'Rejected 1', 'All 11']);
    expect(tabs[0]).toHaveAttribute('aria-current', 'true');
    fireEvent.click(tabs[1]!);
    expect(change).toHaveBeenCalledWith({ tab: 'verified', r: null });
    expect(screen.getByText('1 found')).toBeInTheDocument();
  });

  it.each([
    { name: 'every row, not searching', patch: { total: 1 }, count: '1 total' },
    { name: 'a page of more', patch: { total: 30, next: '12' }, count: 'showing 1 of 30' },
  ])('heads $name with "$count"', ({ patch, count }) => {
    showRoster(aRoster(patch));
    expect(screen.getByText(count)).toBeInTheDocument();
  });

  it.each([
    { tab: 'pending', pending: 3, callout: null },
    { tab: 'verified', pending: 0, callout: null },
    { tab: 'verified', pending: 1, callout: '1 mechanic waiting on verification.' },
    { tab: 'all', pending: 3, callout: '3 mechanics waiting on verification.' },
  ])('on $tab with $pending waiting the callout reads $callout', ({ tab, pending, callout }) => {
    const change = showRoster(aRoster({ tab, pending }));
    const link = screen.queryByRole('button', { name: 'Work the queue' });
    if (callout === null) {
      expect(link).toBeNull();
      return;
    }
    expect(screen.getByText(callout)).toBeInTheDocument();
    fireEvent.click(link!);
    expect(change).toHaveBeenCalledWith({ tab: 'pending', r: null });
  });

  it.each([
    { search: null, text: 'Nobody in “Approved”.' },
    { search: 'zz-9', text: 'Nobody in “Approved” matches “zz-9”. Certificate numbers match without spaces or dashes.' },
  ])('with no rows says $text', ({ search, text }) => {
    showRoster(aRoster({ rows: [], total: 0, tab: 'verified', search }));
    expect(screen.getByText(text)).toBeInTheDocument();
    expect(screen.queryByRole('table')).toBeNull();
  });

  it('looks up the trimmed text, and a look-up of blanks removes the search', () => {
    const change = showRoster(aRoster({ search: 'old' }));
    const field = screen.getByRole('searchbox', { name: 'Look up a mechanic' });
    fireEvent.input(field, { target: { value: '  3478-120 ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Look up' }));
    fireEvent.input(field, { target: { value: '   ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Look up' }));
    fireEvent.click(screen.getByRole('button', { name: 'Clear' }));
    expect(change.mock.calls).toEqual([[{ search: '3478-120', r: null }], [{ search: null, r: null }], [{ search: null, r: null }]]);
  });
});

describe('a roster row', () => {
  it('shows the ID name only when it differs, the duplicate chip, and the rating as stars', () => {
    showRow(aRow({ verifiedName: 'Helena Fischer', duplicateCertificates: 1, rating: { avg: 4.5, count: 8 }, available: false }));
    expect(screen.getByText('ID name: Helena Fischer')).toBeInTheDocument();
    expect(screen.getByText('Certificate on 1 other profile')).toHaveClass('alert');
    expect(screen.getByText('Off duty')).toHaveClass('desk-chip');
    expect(screen.getByText('★★★★★ 4.5 (8)')).toBeInTheDocument();
    expect(screen.queryByText(/Joined/)).toBeNull();
  });

  it('without a rating shows when they joined; two duplicates read plural; the same ID name is not repeated', () => {
    showRow(aRow({ verifiedName: 'Lena Fischer', duplicateCertificates: 2 }));
    expect(screen.queryByText(/ID name:/)).toBeNull();
    expect(screen.getByText('Certificate on 2 other profiles')).toBeInTheDocument();
    expect(screen.getByText(/^Joined /)).toBeInTheDocument();
  });

  it('draws a status it does not know neutral, in the service words', () => {
    showRow(
      aRow({
        verification: 'ON_HOLD',
        idCheck: { status: 'EXPIRED', label: 'ID expired' },
        faa: { status: 'SOMETHING', label: 'Odd answer', detail: null },
        certCheck: { status: 'LATER', label: 'Queued', note: 'Tomorrow' },
      }),
    );
    for (const words of ['On_hold', 'ID expired', 'Odd answer', 'Queued'])
      expect(screen.getByText(words)).toHaveClass('desk-chip', { exact: true });
    expect(screen.getByText('Queued')).toHaveAttribute('title', 'Tomorrow');
  });

  it('verifies at once under the ID name, and rejects only after the question is answered yes', async () => {
    let answer = false;
    const questions: string[] = [];
    const notices = showRow(aRow({ verifiedName: 'Helena Fischer' }), (q) => (questions.push(q), answer));
    fireEvent.click(screen.getByRole('button', { name: 'Reject' }));
    expect(questions).toEqual(['Reject Helena Fischer? They will not be able to accept work.']);
    expect(decideMechanic).not.toHaveBeenCalled();
    answer = true;
    fireEvent.click(screen.getByRole('button', { name: 'Reject' }));
    fireEvent.click(screen.getByRole('button', { name: 'Verify' }));
    await vi.waitFor(() => expect(notices).toHaveLength(2));
    expect(decideMechanic.mock.calls).toEqual([
      [api, 'u1', 'REJECTED'],
      [api, 'u1', 'VERIFIED'],
    ]);
    expect(notices).toEqual(['Helena Fischer was rejected.', 'Helena Fischer is approved and can take work.']);
  });

  it('keeps "Suspend" disabled for a blank reason and closes the row the moment it is sent', async () => {
    const notices = showRow(aRow({ verification: 'VERIFIED' }));
    fireEvent.click(screen.getByRole('button', { name: 'Suspend' }));
    const reason = screen.getByRole('textbox', { name: 'Why suspend Lena Fischer' });
    expect(reason).toHaveFocus();
    const send = screen.getByRole('button', { name: 'Suspend Lena Fischer' });
    fireEvent.input(reason, { target: { value: '   ' } });
    expect(send).toBeDisabled();
    fireEvent.input(reason, { target: { value: 'Logbook query' } });
    fireEvent.click(send);
    expect(screen.queryByRole('textbox')).toBeNull();
    await vi.waitFor(() => expect(notices).toEqual(['Lena Fischer is suspended pending review.']));
    expect(setSuspension).toHaveBeenCalledWith(api, 'u1', true, 'Logbook query');
  });

  it.each([
    {
      name: 'refused for its reason opens the row again with the reason sent and the service words beside it',
      failure: new ApiError('validation_failed', 'Some fields need fixing.', 422, { reason: 'Say what prompted the suspension.' }),
      notice: 'Some fields need fixing.',
      reopens: true,
    },
    {
      name: 'that fails otherwise keeps the row closed and puts the reason back',
      failure: ApiError.offline(new TypeError('x')),
      notice: 'No connection. Nothing was changed.',
      reopens: false,
    },
  ])('a suspension $name', async ({ failure, notice, reopens }) => {
    setSuspension.mockImplementationOnce(() => Promise.reject(failure));
    render(<LiveRow row={aRow({ verification: 'VERIFIED' })} />);
    fireEvent.click(screen.getByRole('button', { name: 'Suspend' }));
    fireEvent.input(screen.getByRole('textbox', { name: 'Why suspend Lena Fischer' }), { target: { value: 'Logbook query' } });
    fireEvent.click(screen.getByRole('button', { name: 'Suspend Lena Fischer' }));
    expect(screen.queryByRole('textbox')).toBeNull();
    await screen.findByText(notice);
    if (!reopens) {
      expect(screen.queryByRole('textbox')).toBeNull();
      fireEvent.click(screen.getByRole('button', { name: 'Suspend' }));
    }
    const reason = await screen.findByRole('textbox', { name: 'Why suspend Lena Fischer' });
    expect(reason).toHaveValue('Logbook query');
    if (reopens) {
      expect(reason).toHaveAccessibleDescription('Say what prompted the suspension.');
      expect(reason).toHaveAttribute('aria-invalid', 'true');
    } else expect(reason).not.toHaveAttribute('aria-invalid');
  });

  it("links to the mechanic's open jobs through the job search", () => {
    showRow(aRow());
    fireEvent.click(screen.getByRole('button', { name: 'Open jobs of Lena Fischer' }));
    expect(onOpenJobs).toHaveBeenCalledWith('Lena Fischer');
  });

  it('offers to lift a suspension with an empty reason', async () => {
    const notices = showRow(aRow({ verification: 'VERIFIED', suspended: true, suspendedReason: 'Logbook query' }));
    expect(screen.getByText('Suspended')).toHaveAttribute('title', 'Logbook query');
    fireEvent.click(screen.getByRole('button', { name: 'Lift suspension' }));
    await vi.waitFor(() => expect(notices).toEqual(['Lena Fischer can take work again.']));
    expect(setSuspension).toHaveBeenCalledWith(api, 'u1', false, '');
  });
});
