import type { ComponentType } from 'preact';
import type { ApiClient } from '../core/api';
import type { Navigator } from '../core/app/registry';
import type { OverviewFilters } from './api';
import type { ReasonsOf } from './hooks';
import type { Notice } from './pieces';
import type { Overview } from './records';

/*
 * The overview's panels that other parts of the desk own (the register re-checks, the roster, and
 * those to come) register here, the way domains register screens with the core: the overview
 * draws each slot's panels in order and hands them the data, the query and the desk's one action.
 */

/** Where on the overview a panel sits: under the count tiles, or under the open requests. */
export type OverviewSlot = 'afterTiles' | 'afterQueue';

/** The overview's one-at-a-time desk action (the key of the action running, if any). */
export interface DeskActions {
  busy: string | null;
  /** Runs `perform` under `key` unless another action runs; its sentence becomes the notice. */
  run: (key: string, perform: () => Promise<Notice | string | null>) => Promise<boolean>;
  /** The service's reasons per field for refusing the last action, when it was one of `keys`. */
  reasonsOf: ReasonsOf;
}

export interface OverviewPanelProps {
  api: ApiClient;
  nav: Navigator;
  /** The last overview loaded, with its panels' parts left loose for each panel to read. */
  data: Overview;
  query: OverviewFilters;
  /** Changes the overview query, which reloads it at once. */
  change: (patch: OverviewFilters) => void;
  actions: DeskActions;
}

export interface OverviewPanel {
  key: string;
  slot: OverviewSlot;
  /** Lower first within the slot. */
  order: number;
  Panel: ComponentType<OverviewPanelProps>;
}

const panels: OverviewPanel[] = [];

/** Adds a panel; a second registration under the same key replaces the first. */
export function registerOverviewPanel(panel: OverviewPanel): void {
  const at = panels.findIndex((p) => p.key === panel.key);
  if (at >= 0) panels.splice(at, 1);
  panels.push(panel);
}

/** The panels of a slot in their order. */
export function overviewPanels(slot: OverviewSlot): OverviewPanel[] {
  return panels.filter((p) => p.slot === slot).sort((a, b) => a.order - b.order);
}
