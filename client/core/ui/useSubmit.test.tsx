import { act, render, screen } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { ApiError } from '../api';
import { useSubmit, type FormFailure } from './useSubmit';

function Form({ work }: { work: () => Promise<void> }) {
  const { busy, line, fields, submit } = useSubmit((failure): FormFailure =>
    failure instanceof ApiError ? { fields: { email: failure.message }, line: null } : { fields: {}, line: 'Something went wrong.' },
  );
  return (
    <form onSubmit={(event) => submit(event, work)}>
      {fields.email && <p>{fields.email}</p>}
      {line && <p role="alert">{line}</p>}
      <button type="submit">{busy ? 'Sending…' : 'Send'}</button>
    </form>
  );
}

describe('useSubmit', () => {
  it('is busy while the work runs, ignores a second submit, and shows what a failure means', async () => {
    let finish!: (failure?: unknown) => void;
    const work = vi.fn(() => new Promise<void>((resolve, reject) => (finish = (f) => (f ? reject(f) : resolve()))));
    render(<Form work={work} />);
    await userEvent.click(screen.getByRole('button', { name: 'Send' }));
    await userEvent.click(screen.getByRole('button', { name: 'Sending…' }));
    expect(work).toHaveBeenCalledTimes(1);
    await act(async () => finish(new ApiError('validation', 'Enter a valid email.', 400, { email: 'x' })));
    expect(screen.getByText('Enter a valid email.')).toBeInTheDocument();

    await userEvent.click(screen.getByRole('button', { name: 'Send' }));
    expect(screen.queryByText('Enter a valid email.')).toBeNull();
    await act(async () => finish(new Error('x')));
    expect(screen.getByRole('alert')).toHaveTextContent('Something went wrong.');
    expect(screen.getByRole('button', { name: 'Send' })).toBeEnabled();
  });
});
