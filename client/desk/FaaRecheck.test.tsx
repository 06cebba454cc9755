import { fireEvent, render, screen } from '@testing-library/preact';
import { ApiError, type ApiClient } from '../core/api';
import type { Navigator } from '../core/app/registry';
import { FaaRecheckPanel } from './FaaRecheck';
import { useDeskAction } from './hooks';
import type { OverviewPanelProps } from './overviewPanels';
import type { Overview } from './records';

const clearFaaRecheck = vi.fn(() => Promise.resolve());
vi.mock('./api', () => ({ clearFaaRecheck: (...args: unknown[]) => clearFaaRecheck(...(args as [])) }));

const api = {} as ApiClient;
const THEO = { id: 'u7', name: 'Theo Park', homeBase: 'KEGE', flaggedAt: null };

function show(faaRecheck: unknown, busy: string | null = null) {
  const notices: unknown[] = [];
  const actions: OverviewPanelProps['actions'] = {
    busy,
    run: async (_key, perform) => {
      notices.push(await perform());
      return true;
    },
    reasonsOf: () => ({}),
  };
  const { container } = render(
    <FaaRecheckPanel
      api={api}
      nav={{} as Navigator}
      data={{ faaRecheck } as unknown as Overview}
      query={{}}
      change={() => {}}
      actions={actions}
    />,
  );
  return { notices, container };
}

/** The panel acting through the desk's own one-at-a-time action, as on the overview. */
function LivePanel({ rows }: { rows: unknown[] }) {
  const actions = useDeskAction(() => undefined);
  const data = { faaRecheck: rows } as unknown as Overview;
  return <FaaRecheckPanel api={api} nav={{} as Navigator} data={data} query={{}} change={() => {}} actions={actions} />;
}

describe('the register re-check panel', () => {
  it.each([
    { rows: [], heading: null },
    { rows: [THEO], heading: 'The FAA no longer lists 1 approved mechanic' },
    { rows: [THEO, { ...THEO, id: 'u8', name: 'Ada Lane' }], heading: 'The FAA no longer lists 2 approved mechanics' },
  ])('with $rows.length flagged reads $heading', ({ rows, heading }) => {
    const { container } = show(rows);
    if (heading === null) expect(container.innerHTML).toBe('');
    else expect(screen.getByRole('heading')).toHaveTextContent(heading);
  });

  it('clears a flag with what the dispatcher checked as the note', async () => {
    const { notices } = show([{ ...THEO, flaggedAt: '2026-05-01T09:30:00Z' }]);
    expect(screen.getByText(/· KEGE · flagged /)).toBeInTheDocument();
    fireEvent.input(screen.getByRole('textbox'), { target: { value: 'Airmen Inquiry lists him' } });
    fireEvent.click(screen.getByRole('button', { name: 'Still certificated — clear' }));
    await vi.waitFor(() => expect(notices).toEqual(['Theo Park: flag cleared.']));
    expect(clearFaaRecheck).toHaveBeenCalledWith(api, 'u7', 'Airmen Inquiry lists him');
  });

  it("shows the service's reason for refusing a note beside that row's note only, and keeps the note", async () => {
    const why = 'Keep the note to 500 characters.';
    clearFaaRecheck.mockImplementationOnce(() => Promise.reject(new ApiError('validation_failed', why, 422, { note: why })));
    render(<LivePanel rows={[THEO, { ...THEO, id: 'u8', name: 'Ada Lane' }]} />);
    const note = screen.getByRole('textbox', { name: 'What you checked about Theo Park' });
    fireEvent.input(note, { target: { value: 'Airmen Inquiry lists him' } });
    fireEvent.click(screen.getAllByRole('button', { name: 'Still certificated — clear' })[0]!);
    await vi.waitFor(() => expect(note).toHaveAccessibleDescription(why));
    expect(note).toHaveAttribute('aria-invalid', 'true');
    expect(note).toHaveValue('Airmen Inquiry lists him');
    expect(screen.getByRole('textbox', { name: 'What you checked about Ada Lane' })).not.toHaveAttribute('aria-invalid');
  });

  it('disables every row while any desk action runs and names its own', () => {
    show([THEO], 'faa:u7');
    expect(screen.getByRole('button', { name: 'Saving…' })).toBeDisabled();
  });
});
