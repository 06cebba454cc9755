import { render, screen } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { ApiError } from '../core/api';
import { useDeskAction } from './hooks';
import { ActionNotice, FieldReason, reasonProps } from './pieces';

/** A one-field desk form whose actions (its own and another's) fail the way the service refuses them. */
function EtaForm({ failure }: { failure: unknown }) {
  const { notice, reasonsOf, run } = useDeskAction(() => undefined);
  const refused = reasonsOf('eta').eta;
  return (
    <>
      <ActionNotice notice={notice} />
      <input aria-label="Arrival time" {...reasonProps('eta-reason', refused)} />
      <FieldReason id="eta-reason" text={refused} />
      <button type="button" onClick={() => void run('eta', () => Promise.reject(failure))}>
        Set ETA
      </button>
      <button type="button" onClick={() => void run('other', () => Promise.reject(failure))}>
        Something else
      </button>
    </>
  );
}

describe('desk forms: the reasons of a refusal', () => {
  it('shows the reason the service gave for a field beside that field, and the line as the notice', async () => {
    const refusal = new ApiError('validation', 'Some fields need fixing.', 400, { eta: 'Pick a time between now and a week from now.' });
    render(<EtaForm failure={refusal} />);
    await userEvent.click(screen.getByRole('button', { name: 'Set ETA' }));
    expect(await screen.findByText('Pick a time between now and a week from now.')).toHaveAttribute('id', 'eta-reason');
    expect(screen.getByLabelText('Arrival time')).toHaveAccessibleDescription('Pick a time between now and a week from now.');
    expect(screen.getByLabelText('Arrival time')).toHaveAttribute('aria-invalid', 'true');
    expect(screen.getByText('Some fields need fixing.')).toBeInTheDocument();
  });

  it("shows a refusal's field reasons only beside the form of the action refused, and clears them with the next action", async () => {
    const refusal = new ApiError('validation', 'Some fields need fixing.', 400, { eta: 'Pick a time between now and a week from now.' });
    render(<EtaForm failure={refusal} />);
    await userEvent.click(screen.getByRole('button', { name: 'Something else' }));
    expect(await screen.findByText('Some fields need fixing.')).toBeInTheDocument();
    expect(screen.queryByText('Pick a time between now and a week from now.')).toBeNull();
    expect(screen.getByLabelText('Arrival time')).not.toHaveAttribute('aria-invalid');
    await userEvent.click(screen.getByRole('button', { name: 'Set ETA' }));
    expect(await screen.findByText('Pick a time between now and a week from now.')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Something else' }));
    await vi.waitFor(() => expect(screen.queryByText('Pick a time between now and a week from now.')).toBeNull());
    expect(screen.getByLabelText('Arrival time')).not.toHaveAccessibleDescription();
  });

  it('shows no field reason for a failure without details', async () => {
    render(<EtaForm failure={new ApiError('offline', 'No connection.', 0)} />);
    await userEvent.click(screen.getByRole('button', { name: 'Set ETA' }));
    expect(await screen.findByText('No connection. Nothing was changed.')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
