import { render, screen, waitFor } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { useState } from 'preact/hooks';
import { ok, setupApi } from '../core/api/testing';
import type { ApiClient } from '../core/api';
import { AirportField } from './AirportField';

function Harness({ api }: { api: ApiClient }) {
  const [value, setValue] = useState('');
  return <AirportField api={api} value={value} onChange={setValue} />;
}

describe('AirportField', () => {
  it('closes the list when a later lookup finds nothing, so an earlier suggestion cannot be picked', async () => {
    const { api } = setupApi({
      token: 'tok',
      answers: [
        ok([
          { ident: 'KAPA', name: 'Centennial' },
          { ident: 'KAPC', name: 'Napa County' },
        ]),
        ok([]),
      ],
    });
    render(<Harness api={api} />);
    const field = screen.getByRole('combobox');
    await userEvent.type(field, 'KAP');
    expect(await screen.findByRole('option', { name: /KAPA/ })).toBeInTheDocument();
    await userEvent.type(field, 'XQZ');
    await waitFor(() => expect(screen.queryByRole('option', { name: /KAPA/ })).toBeNull());
    expect(field).toHaveAttribute('aria-expanded', 'false');
  });

  it('writes auto-correction off as the attribute every engine reads', () => {
    const { api } = setupApi({ token: 'tok' });
    render(<Harness api={api} />);
    expect(screen.getByRole('combobox')).toHaveAttribute('autocorrect', 'off');
  });
});
