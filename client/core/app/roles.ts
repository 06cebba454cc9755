import type { IconName } from '../ui/Icon';
import type { NavStack, TabKey } from './navigation';
import { topOf } from './navigation';

/** A role as the account record carries it; unknown values are treated like an operator's. */
export type Role = 'OWNER' | 'ADMIN' | 'MECHANIC' | 'OPERATOR' | (string & {});

export function isDeskRole(role: Role | null | undefined): boolean {
  return role === 'ADMIN' || role === 'OWNER';
}

export interface TabSpec {
  key: TabKey;
  label: string;
  icon: IconName;
}

/**
 * The tabs for a role, rebuilt on every draw. `role` is null while the account record is not
 * known yet; the Aircraft tab needs a known record of a role that owns aircraft.
 */
export function tabsFor(role: Role | null): TabSpec[] {
  const jobs: TabSpec = isDeskRole(role)
    ? { key: 'jobs', label: 'Desk', icon: 'queue' }
    : role === 'MECHANIC'
      ? { key: 'jobs', label: 'Jobs', icon: 'wrench' }
      : { key: 'jobs', label: 'Your jobs', icon: 'clipboard' };
  const ownsAircraft = role != null && role !== 'MECHANIC' && !isDeskRole(role);
  return [
    jobs,
    ...(ownsAircraft ? [{ key: 'aircraft', label: 'Aircraft', icon: 'plane' } as const] : []),
    { key: 'activity', label: 'Activity', icon: 'bell' },
    { key: 'account', label: 'Account', icon: 'user' },
  ];
}

/** Desk screens and ledgers use the wide frame; everything else is roomy. */
export function frameWidth(stack: NavStack, role: Role | null): 'wide' | 'roomy' {
  const top = topOf(stack);
  if (top.kind === 'deskjob' || top.kind === 'desk' || top.kind === 'ledger') return 'wide';
  if (top.kind === 'tab' && top.tab === 'jobs' && isDeskRole(role)) return 'wide';
  return 'roomy';
}
