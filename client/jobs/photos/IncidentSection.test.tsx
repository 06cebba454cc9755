import { fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { fail, ok, setupApi } from '../../core/api/testing';
import { IncidentSection } from './IncidentSection';

const REPORT = {
  id: 'r1',
  category: 'SAFETY',
  description: 'Fuel truck against the wing.',
  at: '2026-03-01T12:00:00Z',
  status: 'ACKNOWLEDGED',
};

function mount(...answers: Response[]) {
  const setup = setupApi({ token: 't', answers });
  render(<IncidentSection api={setup.api} jobId="j1" />);
  return setup;
}

async function openForm() {
  fireEvent.click(await screen.findByRole('button', { name: 'Something wrong with this job? Tell dispatch' }));
  fireEvent.click(screen.getByLabelText('Safety of the aircraft or the work'));
}

describe('incident reports', () => {
  it('lists the viewer’s reports under "Your reports"', async () => {
    mount(ok([REPORT, { ...REPORT, id: 'r2', category: 'WEATHER', status: 'PARKED' }]));
    expect(await screen.findByRole('heading', { name: 'Your reports' })).toBeInTheDocument();
    expect(screen.getByText(/Safety of the aircraft or the work · .* · Being looked at/)).toBeInTheDocument();
    expect(screen.getByText(/WEATHER · .* · PARKED/)).toBeInTheDocument();
  });

  it.each([
    { name: '19 characters and blanks', text: `   ${'a'.repeat(19)}   `, enabled: false },
    { name: '20 characters after trimming', text: `  ${'a'.repeat(20)}  `, enabled: true },
  ])('$name', async ({ text, enabled }) => {
    mount(ok([]));
    await openForm();
    fireEvent.input(screen.getByLabelText('What happened?'), { target: { value: text } });
    expect(screen.getByRole('button', { name: 'Send to dispatch' }).hasAttribute('disabled')).toBe(!enabled);
  });

  it('sends the trimmed text, confirms, and offers no second report', async () => {
    const { requests } = mount(ok([]), ok({ ...REPORT, status: 'OPEN' }, 201), ok([{ ...REPORT, status: 'OPEN' }]));
    await openForm();
    fireEvent.input(screen.getByLabelText('What happened?'), { target: { value: '  Fuel truck against the wing.  ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Send to dispatch' }));
    expect(await screen.findByRole('status')).toHaveTextContent('Reported. Vazovodo has it.');
    expect(JSON.parse(requests[1]!.body!)).toEqual({ category: 'SAFETY', description: 'Fuel truck against the wing.' });
    await screen.findByText(/· Open$/);
    expect(screen.queryByRole('button', { name: /Tell dispatch/ })).toBeNull();
  });

  it.each([
    {
      name: 'no connection',
      answer: new TypeError('Failed to fetch'),
      text: 'No connection, so this was not sent. If the aircraft is unsafe, call the operator and the mechanic now.',
    },
    { name: 'a refusal', answer: fail(422, 'validation_failed', 'Say a little more.'), text: 'Say a little more.' },
  ])('keeps the form after $name', async ({ answer, text }) => {
    mount(ok([]), answer as Response);
    await openForm();
    fireEvent.input(screen.getByLabelText('What happened?'), { target: { value: 'a'.repeat(25) } });
    fireEvent.click(screen.getByRole('button', { name: 'Send to dispatch' }));
    await waitFor(() => expect(screen.getByRole('alert')).toHaveTextContent(text));
    expect(screen.getByLabelText('What happened?')).toHaveValue('a'.repeat(25));
  });
});
