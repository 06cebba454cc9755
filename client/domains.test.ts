import './domains';
import type { AccountRecord, Role } from './core/api';
import { HOME, type NavStack } from './core/app/navigation';
import { registry } from './core/app/registry';
import { shownScreen } from './core/app/shown';

const record = (role: Role): AccountRecord => ({ user: { role, fullName: 'N', email: 'e' } });

describe('the domains as registered', () => {
  it.each<{ role: Role | null; labels: string[]; first: string }>([
    { role: 'OWNER', labels: ['Desk', 'Activity', 'Account'], first: 'queue' },
    { role: 'ADMIN', labels: ['Desk', 'Activity', 'Account'], first: 'queue' },
    { role: 'MECHANIC', labels: ['Jobs', 'Activity', 'Account'], first: 'wrench' },
    { role: 'OPERATOR', labels: ['Your jobs', 'Aircraft', 'Activity', 'Account'], first: 'clipboard' },
    { role: null, labels: ['Your jobs', 'Activity', 'Account'], first: 'clipboard' },
  ])('$role sees $labels', ({ role, labels, first }) => {
    const tabs = registry.tabsFor(role);
    expect(tabs.map((tab) => tab.label)).toEqual(labels);
    expect(tabs[0]!.icon).toBe(first);
    expect(tabs[0]!.key).toBe('jobs');
  });

  it.each<{ name: string; stack: NavStack; role: Role | null; frame: string }>([
    { name: 'desk home for a dispatcher', stack: [HOME], role: 'ADMIN', frame: 'wide' },
    { name: 'desk home for the owner', stack: [HOME], role: 'OWNER', frame: 'wide' },
    { name: 'operator home', stack: [HOME], role: 'OPERATOR', frame: 'roomy' },
    { name: 'home before the record is known', stack: [HOME], role: null, frame: 'roomy' },
    { name: 'activity for a dispatcher', stack: [{ kind: 'tab', tab: 'activity' }], role: 'ADMIN', frame: 'roomy' },
    { name: 'desk job', stack: [HOME, { kind: 'deskjob', id: 'a' }], role: 'ADMIN', frame: 'wide' },
    { name: 'desk section', stack: [HOME, { kind: 'desk', section: 'audit' }], role: 'OWNER', frame: 'wide' },
    {
      name: 'ledger',
      stack: [
        { kind: 'tab', tab: 'account' },
        { kind: 'ledger', which: 'earnings' },
      ],
      role: 'MECHANIC',
      frame: 'wide',
    },
    { name: 'job page', stack: [HOME, { kind: 'job', id: 'a' }], role: 'ADMIN', frame: 'roomy' },
  ])('$name is $frame', ({ stack, role, frame }) => {
    expect(shownScreen(registry, stack[stack.length - 1]!, role === null ? null : record(role)).frame).toBe(frame);
  });

  it('shows "Checking your account…" (no screen) on the home tab until the record is known', () => {
    expect(shownScreen(registry, HOME, null).Screen).toBeNull();
    expect(shownScreen(registry, { kind: 'tab', tab: 'account' }, null).Screen).not.toBeNull();
  });

  it('gives a screen for another id a fresh key', () => {
    const key = (id: string) => shownScreen(registry, { kind: 'job', id }, record('OPERATOR')).key;
    expect(key('a')).not.toBe(key('b'));
    expect(key('a')).toBe(key('a'));
    expect(shownScreen(registry, { kind: 'chat', jobId: 'a' }, null).key).not.toBe(key('a'));
  });

  it('treats a role it does not know like an operator', async () => {
    const { AccountSchema } = await import('./core/api/records');
    const v = await import('valibot');
    expect(v.parse(AccountSchema, { user: { role: 'SOMETHING_NEW', fullName: 'N', email: 'e' } }).user.role).toBe('OPERATOR');
  });
});
