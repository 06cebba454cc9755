import { HOME } from './navigation';
import { frameWidth, tabsFor } from './roles';

describe('tabsFor', () => {
  it.each([
    { role: 'OWNER', labels: ['Desk', 'Activity', 'Account'], first: 'queue' },
    { role: 'ADMIN', labels: ['Desk', 'Activity', 'Account'], first: 'queue' },
    { role: 'MECHANIC', labels: ['Jobs', 'Activity', 'Account'], first: 'wrench' },
    { role: 'OPERATOR', labels: ['Your jobs', 'Aircraft', 'Activity', 'Account'], first: 'clipboard' },
    { role: 'SOMETHING_NEW', labels: ['Your jobs', 'Aircraft', 'Activity', 'Account'], first: 'clipboard' },
    { role: null, labels: ['Your jobs', 'Activity', 'Account'], first: 'clipboard' },
  ])('$role sees $labels', ({ role, labels, first }) => {
    const tabs = tabsFor(role);
    expect(tabs.map((tab) => tab.label)).toEqual(labels);
    expect(tabs[0]!.icon).toBe(first);
  });

  it('keys and icons follow the labels', () => {
    expect(tabsFor('OPERATOR').map((tab) => [tab.key, tab.icon])).toEqual([
      ['jobs', 'clipboard'],
      ['aircraft', 'plane'],
      ['activity', 'bell'],
      ['account', 'user'],
    ]);
  });
});

describe('frameWidth', () => {
  it.each([
    { name: 'desk home for a dispatcher', stack: [HOME], role: 'ADMIN', width: 'wide' },
    { name: 'desk home for the owner', stack: [HOME], role: 'OWNER', width: 'wide' },
    { name: 'operator home', stack: [HOME], role: 'OPERATOR', width: 'roomy' },
    { name: 'home before the record is known', stack: [HOME], role: null, width: 'roomy' },
    { name: 'activity for a dispatcher', stack: [{ kind: 'tab', tab: 'activity' }], role: 'ADMIN', width: 'roomy' },
    { name: 'desk job', stack: [HOME, { kind: 'deskjob', id: 'a' }], role: 'ADMIN', width: 'wide' },
    { name: 'desk section', stack: [HOME, { kind: 'desk', section: 'audit' }], role: 'OWNER', width: 'wide' },
    { name: 'ledger', stack: [{ kind: 'tab', tab: 'account' }, { kind: 'ledger', which: 'earnings' }], role: 'MECHANIC', width: 'wide' },
    { name: 'job page', stack: [HOME, { kind: 'job', id: 'a' }], role: 'ADMIN', width: 'roomy' },
  ] as const)('$name is $width', ({ stack, role, width }) => {
    expect(frameWidth(stack as never, role)).toBe(width);
  });
});
