import { render, screen } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { ApiError } from '../core/api';
import { useDeskAction } from './hooks';
import { ActionNotice, FieldReason } from './pieces';

/** A one-field desk form whose action fails the way the service refuses it. */
function EtaForm({ failure }: { failure: unknown }) {
  const { notice, fields, run } = useDeskAction(() => undefined);
  return (
    <>
      <ActionNotice notice={notice} />
      <input aria-label="Arrival time" aria-describedby="eta-reason" />
      <FieldReason id="eta-reason" text={fields.eta} />
      <button type="button" onClick={() => void run('eta', () => Promise.reject(failure))}>
        Set ETA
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
    expect(screen.getByText('Some fields need fixing.')).toBeInTheDocument();
  });

  it('shows no field reason for a failure without details', async () => {
    render(<EtaForm failure={new ApiError('offline', 'No connection.', 0)} />);
    await userEvent.click(screen.getByRole('button', { name: 'Set ETA' }));
    expect(await screen.findByText('No connection. Nothing was changed.')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
