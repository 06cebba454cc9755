import { HOME_TAB, type ScreenEntry } from './registry';

export type { ScreenEntry } from './registry';

/** Never empty: the bottom entry is where "Back" stops. */
export type NavStack = readonly [ScreenEntry, ...ScreenEntry[]];

export const HOME: ScreenEntry = { kind: 'tab', tab: HOME_TAB };
export const HOME_STACK: NavStack = [HOME];

/** What screens ask of the navigation stack. */
export type NavAction =
  | { type: 'back' }
  | { type: 'open'; entry: ScreenEntry }
  | { type: 'tab'; tab: string }
  | { type: 'land'; entry: ScreenEntry }
  | { type: 'reset' };

export function navigate(stack: NavStack, action: NavAction): NavStack {
  switch (action.type) {
    case 'back':
      return stack.length > 1 ? [stack[0], ...stack.slice(1, -1)] : stack;
    case 'open':
      return [...stack, action.entry];
    case 'tab':
      return [{ kind: 'tab', tab: action.tab }];
    case 'land':
      // After posting or filing, "Back" from the new page leads home, not into the finished form.
      return [HOME, action.entry];
    case 'reset':
      return HOME_STACK;
  }
}

export function topOf(stack: NavStack): ScreenEntry {
  return stack[stack.length - 1] ?? stack[0];
}

/** The tab marked as current: the top entry's own tab, otherwise the home tab. */
export function activeTab(stack: NavStack): string {
  const top = topOf(stack);
  return top.kind === 'tab' ? top.tab : HOME_TAB;
}

/** The default identity of an entry: its kind and parameters, so a screen for another id starts fresh. */
export function defaultEntryKey(entry: ScreenEntry): string {
  if (entry.kind === 'tab') return `tab:${entry.tab}`;
  return JSON.stringify(entry);
}
