/** The sections a tab entry can show. */
export type TabKey = 'jobs' | 'aircraft' | 'activity' | 'account';

/** What the navigation stack holds; the top entry is the screen shown. */
export type ScreenEntry =
  | { kind: 'tab'; tab: TabKey }
  | { kind: 'job'; id: string }
  | { kind: 'chat'; jobId: string }
  | { kind: 'deskjob'; id: string }
  | { kind: 'desk'; section: string }
  | { kind: 'correct'; id: string; tail: string; original: unknown }
  | { kind: 'closeout'; id: string; tail: string }
  | { kind: 'mechanic'; id: string }
  | { kind: 'post' }
  | { kind: 'ledger'; which: string };

/** Never empty: the bottom entry is where "Back" stops. */
export type NavStack = readonly [ScreenEntry, ...ScreenEntry[]];

export const HOME: ScreenEntry = { kind: 'tab', tab: 'jobs' };
export const HOME_STACK: NavStack = [HOME];

/** What screens ask of the navigation, by the names of the actions they receive. */
export type NavAction =
  | { type: 'back' }
  | { type: 'open'; entry: ScreenEntry }
  | { type: 'tab'; tab: TabKey }
  | { type: 'desk'; section: string }
  | { type: 'landOnJob'; id: string }
  | { type: 'reset' };

/** The desk section that means "the desk home" rather than a section of its own. */
export const DESK_OVERVIEW = 'overview';

export function navigate(stack: NavStack, action: NavAction): NavStack {
  switch (action.type) {
    case 'back':
      return stack.length > 1 ? (stack.slice(0, -1) as unknown as NavStack) : stack;
    case 'open':
      return [...stack, action.entry];
    case 'tab':
      return [{ kind: 'tab', tab: action.tab }];
    case 'desk':
      return action.section === DESK_OVERVIEW ? HOME_STACK : [HOME, { kind: 'desk', section: action.section }];
    case 'landOnJob':
      // After posting or filing, "Back" from the job leads home, not into the finished form.
      return [HOME, { kind: 'job', id: action.id }];
    case 'reset':
      return HOME_STACK;
  }
}

export function topOf(stack: NavStack): ScreenEntry {
  return stack[stack.length - 1]!;
}

/** The tab marked as current: the top entry's own tab, otherwise the home tab. */
export function activeTab(stack: NavStack): TabKey {
  const top = topOf(stack);
  return top.kind === 'tab' ? top.tab : 'jobs';
}

/** A key that changes whenever the entry's identity changes, so that a screen for another id starts fresh. */
export function entryKey(entry: ScreenEntry): string {
  switch (entry.kind) {
    case 'tab':
      return `tab:${entry.tab}`;
    case 'job':
    case 'deskjob':
    case 'mechanic':
    case 'closeout':
    case 'correct':
      return `${entry.kind}:${entry.id}`;
    case 'chat':
      return `chat:${entry.jobId}`;
    case 'desk':
      return `desk:${entry.section}`;
    case 'ledger':
      return `ledger:${entry.which}`;
    case 'post':
      return 'post';
  }
}
