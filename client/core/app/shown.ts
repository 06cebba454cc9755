import type { ComponentType } from 'preact';
import type { AccountRecord } from '../api';
import { defaultEntryKey } from './navigation';
import { HOME_TAB, type FrameWidth, type PlainScreenKind, type ScreenEntry, type ScreenProps, type ScreenRegistry } from './registry';

/** What the top entry shows: a registered screen with its entry, or the line for an unknown account. */
export interface Shown {
  Screen: ComponentType<ScreenProps> | null;
  entry: ScreenEntry;
  frame: FrameWidth;
  key: string;
}

/** The entry of a kind without parameters. */
function plainEntry(kind: PlainScreenKind): ScreenEntry {
  return { kind };
}

/** The screen of a stack entry: a tab shows its role's screen; while the record is unknown the home tab shows a line. */
export function shownScreen(registry: ScreenRegistry, top: ScreenEntry, me: AccountRecord | null): Shown {
  const role = me?.user.role ?? null;
  let entry: ScreenEntry = top;
  if (top.kind === 'tab') {
    const tab = me === null && top.tab === HOME_TAB ? null : registry.tab(top.tab, role);
    if (tab === null) return { Screen: null, entry: top, frame: 'roomy', key: defaultEntryKey(top) };
    entry = plainEntry(tab.screen);
  }
  const registered = registry.screen(entry.kind);
  if (registered === null) return { Screen: null, entry: top, frame: 'roomy', key: defaultEntryKey(top) };
  const key = registered.definition.key?.(entry) ?? defaultEntryKey(top);
  return { Screen: registered.component, entry, frame: registered.definition.frame, key };
}
