import {
  activeTab,
  defaultEntryKey as entryKey,
  HOME,
  HOME_STACK,
  navigate,
  type NavAction,
  type NavStack,
  type ScreenEntry,
} from './navigation';

const job = (id: string): ScreenEntry => ({ kind: 'job', id });
const deskAudit: ScreenEntry = { kind: 'desk', section: 'audit' };

describe('navigate', () => {
  it.each<{ name: string; stack: NavStack; action: NavAction; after: NavStack }>([
    { name: 'back on the home entry does nothing', stack: [HOME], action: { type: 'back' }, after: [HOME] },
    {
      name: 'back pops the top entry',
      stack: [HOME, job('j1'), { kind: 'chat', jobId: 'j1' }],
      action: { type: 'back' },
      after: [HOME, job('j1')],
    },
    { name: 'opening a job pushes it', stack: [HOME], action: { type: 'open', entry: job('j1') }, after: [HOME, job('j1')] },
    {
      name: 'opening the same job twice stacks two pages',
      stack: [HOME, job('j1')],
      action: { type: 'open', entry: job('j1') },
      after: [HOME, job('j1'), job('j1')],
    },
    {
      name: 'a close-out screen goes on top of its job',
      stack: [HOME, job('j1')],
      action: { type: 'open', entry: { kind: 'closeout', id: 'j1', tail: 'N1' } },
      after: [HOME, job('j1'), { kind: 'closeout', id: 'j1', tail: 'N1' }],
    },
    {
      name: 'selecting a tab replaces the stack',
      stack: [HOME, job('j1')],
      action: { type: 'tab', tab: 'activity' },
      after: [{ kind: 'tab', tab: 'activity' }],
    },
    {
      name: 'selecting the active tab still resets to it alone',
      stack: [
        { kind: 'tab', tab: 'account' },
        { kind: 'ledger', which: 'earnings' },
      ],
      action: { type: 'tab', tab: 'account' },
      after: [{ kind: 'tab', tab: 'account' }],
    },
    {
      name: 'going to a section sits on the home entry',
      stack: [HOME, deskAudit],
      action: { type: 'land', entry: deskAudit },
      after: [HOME, deskAudit],
    },
    {
      name: 'a section from deep in the stack starts from home',
      stack: [HOME, { kind: 'deskjob', id: 'j9' }, job('j1')],
      action: { type: 'land', entry: deskAudit },
      after: [HOME, deskAudit],
    },
    {
      name: 'after posting, the new job sits on the home entry',
      stack: [HOME, { kind: 'post' }],
      action: { type: 'land', entry: job('new') },
      after: [HOME, job('new')],
    },
    {
      name: 'after filing, the job sits on the home entry without the form',
      stack: [HOME, job('j1'), { kind: 'correct', id: 'j1', tail: 'N1', original: {} }],
      action: { type: 'land', entry: job('j1') },
      after: [HOME, job('j1')],
    },
    {
      name: 'reset goes back to the home entry',
      stack: [{ kind: 'tab', tab: 'account' }, job('x')],
      action: { type: 'reset' },
      after: [HOME],
    },
  ])('$name', ({ stack, action, after }) => {
    expect(navigate(stack, action)).toEqual(after);
  });

  it('never mutates the stack it is given', () => {
    const stack: NavStack = [HOME, job('j1')];
    const copy = structuredClone(stack);
    navigate(stack, { type: 'back' });
    navigate(stack, { type: 'open', entry: job('j2') });
    expect(stack).toEqual(copy);
  });

  it('"Back" after posting returns to the home tab, not the form', () => {
    const posted = navigate(navigate(HOME_STACK, { type: 'open', entry: { kind: 'post' } }), { type: 'land', entry: job('n') });
    expect(navigate(posted, { type: 'back' })).toEqual([HOME]);
  });
});

describe('activeTab', () => {
  it.each<{ stack: NavStack; tab: string }>([
    { stack: [HOME], tab: 'jobs' },
    { stack: [{ kind: 'tab', tab: 'activity' }], tab: 'activity' },
    {
      stack: [
        { kind: 'tab', tab: 'account' },
        { kind: 'ledger', which: 'spend' },
      ],
      tab: 'jobs',
    },
  ])('$tab for a stack topped by $stack.length entries', ({ stack, tab }) => {
    expect(activeTab(stack)).toBe(tab);
  });
});

describe('entryKey', () => {
  it('differs when the id differs and matches when it does not', () => {
    expect(entryKey(job('a'))).not.toBe(entryKey(job('b')));
    expect(entryKey(job('a'))).toBe(entryKey(job('a')));
    expect(entryKey({ kind: 'chat', jobId: 'a' })).not.toBe(entryKey(job('a')));
    expect(entryKey({ kind: 'deskjob', id: 'a' })).not.toBe(entryKey(job('a')));
  });
});
