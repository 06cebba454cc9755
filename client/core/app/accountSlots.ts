import type { ComponentType } from 'preact';
import type { AccountRecord, ApiClient } from '../api';
import { lazyScreen } from './lazy';
import type { Navigator } from './registry';

/*
 * The Account screen's slots. The screen and the sections common to every account belong to
 * account/, but several sections belong to other folders: the mechanic's duty, job alerts and
 * "Getting paid", and the earnings and spend summaries of the ledgers. Each of those registers a
 * loader for its slot from its own registration module (eager and small; the section's code stays
 * in its own chunk). The Account screen decides whether a slot shows and where:
 *
 * | slot          | order | shown when                      |
 * |---------------|-------|---------------------------------|
 * | `duty`        | 2     | the record has `mechanic`       |
 * | `jobAlerts`   | 3     | the record has `mechanic`       |
 * | `gettingPaid` | 6     | the record has `mechanic`       |
 * | `earnings`    | 7     | the record has `mechanic`       |
 * | `spend`       | 8     | role "OPERATOR"                 |
 *
 * A slot's component draws its whole section, title included. A slot nobody registered renders nothing.
 */

/** The places on the Account screen that other folders fill. */
export type AccountSlot = 'duty' | 'jobAlerts' | 'gettingPaid' | 'earnings' | 'spend';

/** What every slot's component receives from the Account screen. */
export interface AccountSlotProps {
  api: ApiClient;
  /** The account record (slots show only once it is known). */
  me: AccountRecord;
  nav: Navigator;
}

const slots = new Map<AccountSlot, ComponentType<AccountSlotProps>>();

/** Registers the section shown in a slot; its code loads the first time it shows. A slot registered twice is a programming error. */
export function registerAccountSlot(slot: AccountSlot, load: () => Promise<ComponentType<AccountSlotProps>>): void {
  if (slots.has(slot)) throw new Error(`The account slot "${slot}" is registered twice.`);
  slots.set(slot, lazyScreen(load));
}

/** The registered component of a slot, or null. */
export function accountSlot(slot: AccountSlot): ComponentType<AccountSlotProps> | null {
  return slots.get(slot) ?? null;
}

/** Forgets every registration; for tests only. */
export function clearAccountSlots(): void {
  slots.clear();
}
