import { act, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { ok, fail, setupApi, type SeenRequest } from '../../core/api/testing';
import type { Navigator } from '../../core/app/registry';
import { ChatScreen } from './ChatScreen';

type Mode = 'up' | 'offline' | '503' | 'refuse';

/** A service that keeps the messages it was sent, stored once per idempotency key. */
function fakeService(base: Record<string, unknown> = {}) {
  let mode: Mode = 'up';
  const stored: { id: string; key: string; body: string }[] = [];
  const handler = (request: SeenRequest): Response => {
    if (mode === 'offline') throw new TypeError('Failed to fetch');
    if (mode === '503') return fail(503, 'unavailable', 'Try again soon.');
    if (mode === 'refuse' && request.method === 'POST')
      return fail(409, 'conflict', 'This job is closed. The conversation stays here to read.');
    if (request.method === 'GET') {
      const messages = stored.map((m) => ({
        id: m.id,
        senderRole: 'OPERATOR',
        senderName: 'Dana',
        body: m.body,
        at: '2026-03-01T12:00:00Z',
        mine: true,
        key: m.key,
      }));
      return ok({
        viewerRole: 'OPERATOR',
        tail: 'N123',
        airport: 'KAPA',
        status: 'MATCHED',
        operatorName: 'Dana',
        mechanic: { name: 'Sam Reyes' },
        seen: { operator: null, mechanic: null },
        notice: 'Private.',
        open: true,
        messages,
        ...base,
      });
    }
    const key = request.headers.find(([n]) => n === 'Idempotency-Key')?.[1] ?? '';
    if (!stored.some((m) => m.key === key)) stored.push({ id: `m${stored.length + 1}`, key, body: JSON.parse(request.body ?? '{}').body });
    return ok({}, 201);
  };
  return { handler, stored, set: (next: Mode) => (mode = next) };
}

const nav = { back: vi.fn(), signedOut: vi.fn() } as unknown as Navigator;

function mount(service: ReturnType<typeof fakeService>) {
  const setup = setupApi({ token: 't' });
  setup.transport.queue(...Array.from({ length: 200 }, () => service.handler));
  render(<ChatScreen api={setup.api} me={null} nav={nav} entry={{ kind: 'chat', jobId: 'j1' }} />);
  return setup;
}

async function write(text: string) {
  fireEvent.input(screen.getByLabelText('Write a message'), { target: { value: text } });
  fireEvent.click(screen.getByRole('button', { name: /Send/ }));
}

describe('the conversation screen', () => {
  it('keeps a message written offline in view while its replay fails, then shows it once delivered', async () => {
    const service = fakeService();
    const { queued } = mount(service);
    await screen.findByText('Nothing yet. Tell them where the aircraft is and who to ask for.');

    service.set('offline');
    await write('Parked at the east ramp');
    expect(await screen.findByText('Waiting to send')).toBeInTheDocument();
    expect(screen.getByRole('status')).toHaveTextContent('No connection — this will send when you are back.');
    expect(screen.getByLabelText('Write a message')).toHaveValue('');
    expect(queued()).toHaveLength(1);

    // Back online, but the replay meets a 5xx: the message is still queued, so it stays in view.
    service.set('503');
    await act(async () => void window.dispatchEvent(new Event('online')));
    await waitFor(() => expect(queued()[0]?.attempts).toBe(2));
    await screen.findByText('The conversation could not be loaded.');
    expect(screen.getByText('Parked at the east ramp')).toBeInTheDocument();
    expect(screen.getByText('Waiting to send')).toBeInTheDocument();

    service.set('up');
    await act(async () => void window.dispatchEvent(new Event('online')));
    await waitFor(() => expect(screen.queryByText('Waiting to send')).toBeNull());
    expect(screen.getAllByText('Parked at the east ramp')).toHaveLength(1);
    expect(service.stored).toHaveLength(1);
    expect(queued()).toEqual([]);
  });

  it('keeps the text when the service refuses the message, and queues nothing', async () => {
    const service = fakeService();
    const { queued } = mount(service);
    await screen.findByText(/Nothing yet/);
    service.set('refuse');
    await write('Is it still there?');
    await waitFor(() => expect(screen.getByRole('status')).toHaveTextContent('This job is closed. The conversation stays here to read.'));
    expect(screen.getByLabelText('Write a message')).toHaveValue('Is it still there?');
    expect(screen.queryByText('Waiting to send')).toBeNull();
    expect(queued()).toEqual([]);
    expect(service.stored).toEqual([]);
  });

  it('marks only the last own delivered message as seen', async () => {
    const own = (id: string, at: string) => ({ id, senderRole: 'OPERATOR', senderName: 'Dana', body: `own ${id}`, at, mine: true });
    const service = fakeService({
      seen: { operator: null, mechanic: '2026-03-01T12:05:00Z' },
      messages: [
        own('a', '2026-03-01T12:00:00Z'),
        { id: 'b', senderRole: 'MECHANIC', senderName: 'Sam Reyes', body: 'on my way', at: '2026-03-01T12:01:00Z', mine: false },
        own('c', '2026-03-01T12:04:00Z'),
      ],
    });
    mount(service);
    await screen.findByText('own c');
    expect(screen.getAllByText(/· Seen/)).toHaveLength(1);
    expect(screen.getByText('own c').parentElement).toHaveTextContent('· Seen');
  });

  it('shows no messages and no composer before a mechanic is chosen', async () => {
    const setup = setupApi({ token: 't' });
    setup.transport.queue(...Array.from({ length: 5 }, () => fail(404, 'not_found', 'Not here.')));
    render(<ChatScreen api={setup.api} me={null} nav={nav} entry={{ kind: 'chat', jobId: 'j1' }} />);
    expect(await screen.findByText('There is no conversation until a mechanic is chosen.')).toBeInTheDocument();
    expect(screen.queryByLabelText('Write a message')).toBeNull();
    expect(screen.queryByRole('region', { name: 'Messages' })).toBeNull();
  });

  it('does not send blanks', async () => {
    const service = fakeService();
    const { requests } = mount(service);
    await screen.findByText(/Nothing yet/);
    const before = requests.length;
    fireEvent.input(screen.getByLabelText('Write a message'), { target: { value: '   ' } });
    expect(screen.getByRole('button', { name: /Send/ })).toBeDisabled();
    fireEvent.submit(screen.getByLabelText('Write a message').closest('form')!);
    expect(requests.length).toBe(before);
  });
});
