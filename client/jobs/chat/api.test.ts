import { fail, ok, setupApi } from '../../core/api/testing';
import { sendChatMessage } from './api';

// A message waits in the queue only for want of a connection; a failure the service answered is
// the sender's to see, and one conversation's trouble never holds back another's messages.
describe('sendChatMessage', () => {
  it.each([
    { name: 'a 503', answer: fail(503, 'unavailable', 'Try again soon.'), notice: 'Try again soon.' },
    { name: 'a 429', answer: fail(429, 'rate_limited', 'Slow down.'), notice: 'Slow down.' },
    { name: 'a 400', answer: fail(400, 'validation', 'Too long.'), notice: 'Too long.' },
  ])('$name is not queued: the failure comes back and the queue is empty', async ({ answer, notice }) => {
    const { api, queued } = setupApi({ token: 'tok', answers: [answer] });
    const outcome = await sendChatMessage(api, 'j1', 'Fuel at 14:00');
    expect(outcome.kind).toBe('refused');
    expect(outcome.kind === 'refused' && (outcome.failure as Error).message).toBe(notice);
    expect(queued()).toEqual([]);
  });

  it('no connection queues the message', async () => {
    const { api, queued } = setupApi({ token: 'tok', answers: [new TypeError('Failed to fetch')] });
    const outcome = await sendChatMessage(api, 'j1', 'Fuel at 14:00');
    expect(outcome.kind).toBe('waiting');
    expect(queued().map((w) => w.path)).toEqual(['/jobs/j1/messages']);
  });

  it("a message to another job is delivered while an older one's conversation fails", async () => {
    // j1's message was written offline; now the service fails j1's messages but takes j2's.
    const { api, queued, requests } = setupApi({
      token: 'tok',
      answers: [new TypeError('Failed to fetch'), fail(503, 'unavailable', 'Try again soon.'), ok({ id: 'm2' })],
    });
    expect((await sendChatMessage(api, 'j1', 'Hangar 3')).kind).toBe('waiting');
    expect((await sendChatMessage(api, 'j2', 'On my way')).kind).toBe('delivered');
    expect(requests.map((r) => r.url.replace(/^.*\/jobs\//, ''))).toEqual(['j1/messages', 'j1/messages', 'j2/messages']);
    expect(queued().map((w) => [w.path, w.attempts])).toEqual([['/jobs/j1/messages', 2]]);
  });
});
