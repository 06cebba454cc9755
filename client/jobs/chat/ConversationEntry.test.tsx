import { fireEvent, render, screen } from '@testing-library/preact';
import type { AccountRecord } from '../../core/api';
import type { Navigator } from '../../core/app/registry';
import type { Job } from '../records';
import { ConversationEntry } from './ConversationEntry';

const JOB: Job = {
  id: 'j1',
  tail: 'N123',
  status: 'MATCHED',
  urgency: 'GROUNDED_NOW',
  matchMode: 'FIRST',
  airport: 'KAPA',
  aircraft: 'King Air',
  issue: 'Flat',
  postedAt: '2026-03-01T12:00:00Z',
  isAssigned: true,
  messages: [],
  mechanic: { id: 'm', fullName: 'Sam Reyes' },
  contact: { name: 'Dana Li' },
};
const me = (role: string) => ({ user: { role, fullName: 'X', email: 'x@example.com', emailConfirmed: true } }) as unknown as AccountRecord;

describe('the conversation entry', () => {
  const msg = (senderRole: string, body: string, pending = false) => ({ id: body, senderRole, senderName: 'n', body, at: 'T', pending });
  it.each([
    { name: 'operator, none yet', role: 'OPERATOR', job: JOB, button: /Sam Reyes.*Message Sam Reyes/ },
    { name: 'mechanic, none yet', role: 'MECHANIC', job: JOB, button: /Dana Li.*Message Dana Li/ },
    { name: 'staff', role: 'ADMIN', job: JOB, button: /Operator and mechanic.*Message the operator and mechanic/ },
    { name: 'own last message', role: 'OPERATOR', job: { ...JOB, messages: [msg('OPERATOR', 'See you')] }, button: /You: See you/ },
    { name: 'pending copy', role: 'MECHANIC', job: { ...JOB, messages: [msg('YOU', 'Landing', true)] }, button: /You: Landing/ },
    {
      name: 'their last message',
      role: 'OPERATOR',
      job: { ...JOB, messages: [msg('MECHANIC', 'On my way')] },
      button: /Sam Reyes\s*On my way/,
    },
  ])('$name', ({ role, job, button }) => {
    render(<ConversationEntry job={job} me={me(role)} nav={{} as Navigator} />);
    expect(screen.getByRole('button')).toHaveAccessibleName(button);
  });

  it('counts unread messages and opens the conversation', () => {
    const open = vi.fn();
    render(<ConversationEntry job={{ ...JOB, chatUnread: 3 }} me={me('OPERATOR')} nav={{ open } as unknown as Navigator} />);
    expect(screen.getByLabelText('3 new')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button'));
    expect(open).toHaveBeenCalledWith({ kind: 'chat', jobId: 'j1' });
  });

  it('is left out when the job has no conversation for the viewer', () => {
    const { container } = render(<ConversationEntry job={{ ...JOB, isAssigned: false }} me={me('OPERATOR')} nav={{} as Navigator} />);
    expect(container).toBeEmptyDOMElement();
  });
});
