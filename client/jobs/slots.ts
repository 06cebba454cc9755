import type { ComponentType } from 'preact';
import type { AccountRecord, ApiClient } from '../core/api';
import type { Navigator } from '../core/app/registry';
import { lazyScreen } from '../core/app/lazy';
import type { Job } from './records';

/*
 * The job page's slots. The page is one screen for every role, but several of its sections belong
 * to other folders: the mechanic's sections, the approach view, the conversation entry, photos and
 * incident reports. Each of those registers a loader for its slot from its own registration module
 * (eager and small; the section's code stays in its own chunk). The page decides whether a slot
 * shows and where:
 *
 * | slot                | place          | shown when                                                          |
 * |---------------------|----------------|---------------------------------------------------------------------|
 * | `approach`          | main column 3  | `EN_ROUTE`, viewer not the assigned mechanic, both positions known  |
 * | `mechanicSection`   | main column 13 | the viewer is the assigned mechanic (`viewerRole` `MECHANIC`)       |
 * | `mechanicAnswer`    | main column 16 | a mechanic with no role on the job, `SUBMITTED`, nobody assigned    |
 * | `photos`            | side column 1  | `viewerRole` `OPERATOR` or `MECHANIC`                               |
 * | `conversationEntry` | side column 4  | `messages` present and `isAssigned`                                 |
 * | `incidents`         | side column 5  | `viewerRole` `OPERATOR` or `MECHANIC`                               |
 *
 * A slot nobody registered renders nothing.
 */

/** The places on the job page that other folders fill. */
export type JobSlot = 'mechanicSection' | 'mechanicAnswer' | 'approach' | 'conversationEntry' | 'photos' | 'incidents';

/** What every slot's component receives from the job page. */
export interface JobSlotProps {
  api: ApiClient;
  /** The account record; null while it is not known yet. */
  me: AccountRecord | null;
  nav: Navigator;
  /** The job as the page shows it (possibly from the cache). */
  job: Job;
  /** The key of the page action now running, or null. While set, every button that starts an action is disabled. */
  busy: string | null;
  /** Runs a page action: busy key, work (may yield the outcome text), no-connection text; refetches after. */
  run: (key: string, work: () => Promise<string | void>, offlineText: string) => Promise<void>;
  /** Fetches the job again. */
  refresh: () => void;
}

const slots = new Map<JobSlot, ComponentType<JobSlotProps>>();

/**
 * Registers the section shown in a slot; its code loads the first time the slot shows. A slot
 * registered twice is a programming error.
 */
export function registerJobSlot(slot: JobSlot, load: () => Promise<ComponentType<JobSlotProps>>): void {
  if (slots.has(slot)) throw new Error(`The job slot "${slot}" is registered twice.`);
  slots.set(slot, lazyScreen(load));
}

/** The registered component of a slot, or null. */
export function jobSlot(slot: JobSlot): ComponentType<JobSlotProps> | null {
  return slots.get(slot) ?? null;
}

/** Forgets every registration; for tests only. */
export function clearJobSlots(): void {
  slots.clear();
}
