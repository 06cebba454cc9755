import { fireEvent, render, screen } from '@testing-library/preact';
import type { Navigator } from '../core/app/registry';
import { ok, setupApi } from '../core/api/testing';
import { ConversationsPanel } from './Conversations';

const CHAT = {
  jobId: 'j0',
  tail: 'N55TW',
  airport: 'KAPA',
  sandbox: false,
  status: 'MATCHED',
  operatorName: 'Front Range Charter',
  mechanicName: 'Rafael Moreno',
  count: 1,
  last: { senderRole: 'ADMIN', senderName: 'Morgan Reyes', body: 'Dispatch here.', at: '2026-03-01T11:00:00Z' },
};

function mount(answer: Response) {
  const setup = setupApi({ token: 't', answers: [answer] });
  const nav = { open: vi.fn() } as unknown as Navigator;
  render(<ConversationsPanel api={setup.api} nav={nav} after={1} />);
  return nav;
}

describe('the conversations panel', () => {
  it('shows six of seven, then all after "Show all 7"', async () => {
    const seven = Array.from({ length: 7 }, (_, i) => ({ ...CHAT, jobId: `j${i}`, tail: `N${i}` }));
    mount(ok(seven));
    const list = await screen.findByRole('list', { name: 'Conversations' });
    expect(list.querySelectorAll('li')).toHaveLength(6);
    fireEvent.click(screen.getByRole('button', { name: 'Show all 7' }));
    expect(list.querySelectorAll('li')).toHaveLength(7);
    expect(screen.queryByRole('button', { name: /Show all/ })).toBeNull();
  });

  it('names dispatch as Vazovodo, a missing mechanic as "mechanic", and opens the conversation', async () => {
    const nav = mount(ok({ conversations: [{ ...CHAT, mechanicName: null }], limit: 50, more: false }));
    const open = await screen.findByRole('button', { name: /N55TW/ });
    expect(open).toHaveTextContent('Front Range Charter and mechanic · 1 message');
    expect(open).toHaveTextContent('Vazovodo: Dispatch here.');
    fireEvent.click(open);
    expect(nav.open).toHaveBeenCalledWith({ kind: 'chat', jobId: 'j0' });
  });

  it('reads an empty list', async () => {
    mount(ok([]));
    expect(await screen.findByText('No operator and mechanic have talked yet.')).toBeInTheDocument();
  });
});
