import { act, fireEvent, render, screen, within } from '@testing-library/preact';
import type { Navigator } from '../core/app/registry';
import { fail, ok, setupApi, type StubAnswer } from '../core/api/testing';
import { ReportsSection } from './Reports';
import { ageText, safetyWarning } from './reports';

const REPORT = {
  id: 'r1',
  jobId: 'j1',
  tail: 'N55TW',
  airport: 'KAPA',
  category: 'SAFETY',
  safety: true,
  status: 'OPEN',
  statusLabel: 'Open',
  reporter: { name: 'Dana Whitfield', role: 'OPERATOR', email: 'dana@ops.test' },
  createdAt: '2026-02-26T12:00:00Z',
  description: 'Fuel truck against the wing.\nNobody moved it.',
};

function mount(...answers: StubAnswer[]) {
  const setup = setupApi({ token: 't', answers });
  const nav = { open: vi.fn(), signedOut: vi.fn() } as unknown as Navigator;
  render(<ReportsSection api={setup.api} nav={nav} />);
  return { ...setup, nav };
}

describe('the safety warning', () => {
  it.each([
    { name: 'none', reports: [REPORT].map((r) => ({ ...r, safety: false })), text: null },
    { name: 'one', reports: [REPORT], text: '1 open safety report. Read it before anything else on this page.' },
    {
      name: 'two',
      reports: [REPORT, { ...REPORT, id: 'r2' }],
      text: '2 open safety reports. Read them before anything else on this page.',
    },
  ])('$name', ({ reports, text }) => {
    expect(safetyWarning(reports)).toBe(text);
  });
});

describe('report ages', () => {
  const now = Date.parse('2026-03-01T12:00:00Z');
  it.each([
    { at: '2026-03-01T11:59:40Z', text: 'just now' },
    { at: '2026-03-01T11:59:00Z', text: '1 minute ago' },
    { at: '2026-03-01T09:30:00Z', text: '2 hours ago' },
    { at: '2026-02-26T12:00:00Z', text: '3 days ago' },
  ])('$at reads "$text"', ({ at, text }) => expect(ageText(at, now)).toBe(text));
});

describe('the reports section', () => {
  it('warns of the one safety report and shows who filed it, with its age', async () => {
    mount(ok({ open: [REPORT], closed: [], limits: { open: 50 }, more: { open: false } }));
    expect(await screen.findByText('1 open safety report. Read it before anything else on this page.')).toBeInTheDocument();
    expect(screen.getByText(/Dana Whitfield \(operator\) · dana@ops.test ·/)).toBeInTheDocument();
    expect(screen.getByText(/^\d+ days ago$/, { selector: '.desk-age' })).toBeInTheDocument();
    expect(screen.queryByText(/Close some to see the rest/)).toBeNull();
  });

  it('offers no acknowledgement on a report being looked at, and names a deleted reporter', async () => {
    mount(ok({ open: [{ ...REPORT, status: 'ACKNOWLEDGED', statusLabel: 'Being looked at', reporter: null }], limits: { open: 50 } }));
    expect(await screen.findByText(/reporter's account was deleted/)).toBeInTheDocument();
    expect(screen.getByText('Being looked at')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: "I'm looking at this" })).toBeNull();
  });

  it('keeps Close disabled for a blank note and sends the note typed', async () => {
    const { requests } = mount(ok({ open: [REPORT], limits: { open: 50 } }), new Response(null, { status: 204 }), ok({ open: [] }));
    const note = await screen.findByLabelText('Note on the N55TW report');
    const close = screen.getByRole('button', { name: 'Close' });
    fireEvent.input(note, { target: { value: '   \n ' } });
    expect(close).toBeDisabled();
    fireEvent.input(note, { target: { value: 'Briefed the FBO.' } });
    expect(close).toBeEnabled();
    fireEvent.click(close);
    expect(await screen.findByText('N55TW: report closed.')).toBeInTheDocument();
    expect(JSON.parse(requests[1]!.body!)).toEqual({ status: 'CLOSED', note: 'Briefed the FBO.' });
    expect(await screen.findByText('Nothing open. Reports appear here the moment an operator or mechanic files one.')).toBeInTheDocument();
  });

  it('keeps a closed report gone when a focus reload sent before the close answers after it', async () => {
    let release = () => {};
    const focusRead = () => new Promise<Response>((resolve) => (release = () => resolve(ok({ open: [REPORT] }))));
    const { requests } = mount(ok({ open: [REPORT] }), focusRead, new Response(null, { status: 204 }), ok({ open: [] }));
    const note = await screen.findByLabelText('Note on the N55TW report');
    fireEvent.focus(window);
    await vi.waitFor(() => expect(requests).toHaveLength(2));
    fireEvent.input(note, { target: { value: 'Briefed the FBO.' } });
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    const nothing = 'Nothing open. Reports appear here the moment an operator or mechanic files one.';
    expect(await screen.findByText(nothing)).toBeInTheDocument();
    release();
    await act(() => new Promise((settled) => setTimeout(settled, 0)));
    expect(screen.getByText(nothing)).toBeInTheDocument();
    expect(screen.queryByRole('article', { name: 'N55TW report' })).toBeNull();
  });

  it("shows the service's reason for refusing a note beside that report's note only, and keeps the note", async () => {
    const other = { ...REPORT, id: 'r2', tail: 'N12AB', safety: false };
    const refusal = fail(422, 'validation_failed', 'Some fields need fixing.', { note: 'Keep the note to 2,000 characters.' });
    mount(ok({ open: [REPORT, other] }), refusal);
    const note = await screen.findByLabelText('Note on the N55TW report');
    fireEvent.input(note, { target: { value: 'Briefed the FBO.' } });
    fireEvent.click(within(screen.getByRole('article', { name: 'N55TW report' })).getByRole('button', { name: 'Close' }));
    expect(await screen.findByText('Keep the note to 2,000 characters.')).toBeInTheDocument();
    expect(note).toHaveAccessibleDescription('Keep the note to 2,000 characters.');
    expect(note).toHaveAttribute('aria-invalid', 'true');
    expect(note).toHaveValue('Briefed the FBO.');
    const untouched = screen.getByLabelText('Note on the N12AB report');
    expect(untouched).not.toHaveAttribute('aria-invalid');
    expect(untouched).not.toHaveAccessibleDescription();
  });

  it('says there are more only when the service holds more', async () => {
    const fifty = Array.from({ length: 50 }, (_, i) => ({ ...REPORT, id: `r${i}`, safety: false }));
    mount(ok({ open: fifty, limits: { open: 50 }, more: { open: true } }));
    expect(await screen.findByText('Showing the oldest 50 open reports. Close some to see the rest.')).toBeInTheDocument();
  });
});
