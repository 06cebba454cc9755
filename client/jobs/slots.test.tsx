import { render, screen } from '@testing-library/preact';
import { JobPage } from './JobPage';
import { clearJobSlots, registerJobSlot, type JobSlotProps } from './slots';
import { account, makeJob, routedApi, spyNav } from './testing';
import type { Job } from './records';

function section(name: string) {
  return function Section({ job, busy }: JobSlotProps) {
    return (
      <p data-testid={name}>
        {name} of {job.tail}, busy {String(busy)}
      </p>
    );
  };
}

function openPage(job: Job, role: 'OPERATOR' | 'MECHANIC' | 'ADMIN') {
  const { api } = routedApi({ [`GET /jobs/${job.id}`]: job });
  return render(<JobPage api={api} me={account(role)} nav={spyNav()} entry={{ kind: 'job', id: job.id }} />);
}

describe('job page slots', () => {
  beforeEach(() => {
    clearJobSlots();
    for (const name of ['mechanicSection', 'mechanicAnswer', 'approach', 'conversationEntry', 'photos', 'incidents'] as const) {
      registerJobSlot(name, () => Promise.resolve(section(name)));
    }
  });

  it.each([
    {
      who: 'the operator of a travelling mechanic',
      role: 'OPERATOR' as const,
      job: makeJob({
        status: 'EN_ROUTE',
        isAssigned: true,
        messages: [],
        mechanicPosition: { latitude: 1, longitude: 2, at: 'T' },
        aircraftLocation: { latitude: 1, longitude: 3 },
      }),
      shown: ['approach', 'photos', 'conversationEntry', 'incidents'],
    },
    {
      who: 'the assigned mechanic',
      role: 'MECHANIC' as const,
      job: makeJob({
        viewerRole: 'MECHANIC',
        status: 'MATCHED',
        isAssigned: true,
        messages: [],
      }),
      shown: ['mechanicSection', 'photos', 'conversationEntry', 'incidents'],
    },
    {
      who: 'a mechanic looking at an open job',
      role: 'MECHANIC' as const,
      job: makeJob({ viewerRole: null }),
      shown: ['mechanicAnswer'],
    },
    {
      who: 'staff',
      role: 'ADMIN' as const,
      job: makeJob({
        viewerRole: 'ADMIN',
        status: 'MATCHED',
        isAssigned: true,
      }),
      shown: [] as string[],
    },
  ])('$who sees exactly the slots that apply', async ({ role, job, shown }) => {
    openPage(job, role);
    await screen.findByRole('heading', { name: job.tail });
    for (const name of shown) expect(await screen.findByTestId(name)).toHaveTextContent(`${name} of ${job.tail}, busy null`);
    const all = ['mechanicSection', 'mechanicAnswer', 'approach', 'conversationEntry', 'photos', 'incidents'];
    for (const name of all.filter((n) => !shown.includes(n))) expect(screen.queryByTestId(name)).toBeNull();
  });

  it('renders nothing for a slot nobody registered', async () => {
    clearJobSlots();
    openPage(makeJob({ viewerRole: 'MECHANIC', status: 'MATCHED' }), 'MECHANIC');
    await screen.findByRole('heading', { name: 'N512AB' });
    expect(screen.queryByRole('status', { name: /Loading/ })).toBeNull();
    expect(document.querySelector('.job-main')?.textContent).not.toMatch(/mechanicSection/);
  });

  it('refuses a slot registered twice', () => {
    expect(() => registerJobSlot('photos', () => Promise.resolve(section('again')))).toThrow(/registered twice/);
  });
});
