import type { ComponentType } from 'preact';
import type { AccountRecord, ApiClient, Role } from '../api';
import type { IconName } from '../ui/Icon';
import { lazyScreen } from './lazy';

/*
 * The screen registry. The core knows no domain: each domain folder registers its screens and its
 * tabs here from its own `register.ts`, and the page's entry (client/main.tsx) imports those
 * registration modules before the app root mounts. A domain names the parameters of its screen
 * kinds by adding them to `ScreenParams`:
 *
 *   declare module '../core/app/registry' {
 *     interface ScreenParams { job: { id: string } }
 *   }
 *
 * so that any screen may open any other by its kind without importing the domain that owns it.
 */

/** The parameters of every screen kind, by kind; domains add their kinds to this interface. */
export interface ScreenParams {
  /** The entry of a tab: the tab's key; what it shows depends on the role. */
  tab: { tab: string };
}

/** A kind of screen, as registered. */
export type ScreenKind = keyof ScreenParams;

/** What the navigation stack holds: a kind and its parameters. */
export type ScreenEntry<K extends ScreenKind = ScreenKind> = K extends ScreenKind ? { kind: K } & ScreenParams[K] : never;

/** The kinds that take no parameters, which are the ones a tab can show. */
export type PlainScreenKind = { [K in ScreenKind]: object extends ScreenParams[K] ? K : never }[ScreenKind];

/** The actions the app root hands every screen; screens name them as their own Parts do. */
export interface Navigator {
  /** Pops the top entry when there is more than one. */
  back: () => void;
  /** Pushes an entry. */
  open: (entry: ScreenEntry) => void;
  /** Replaces the stack with that tab alone. */
  tab: (key: string) => void;
  /** Replaces the stack with the home entry and this entry on top (after posting, filing, or going to a section). */
  land: (entry: ScreenEntry) => void;
  /** Resets the stack to the home entry. */
  home: () => void;
  /** The signed-out handler: back to sign-in. */
  signedOut: () => void;
  /** Replaces the account record the app root holds. */
  meChanged: (record: AccountRecord) => void;
}

/** What every registered screen receives. */
export interface ScreenProps<K extends ScreenKind = ScreenKind> {
  api: ApiClient;
  /** The account record; null while it is not known yet. */
  me: AccountRecord | null;
  nav: Navigator;
  /** The stack entry shown, with its parameters. */
  entry: ScreenEntry<K>;
}

/** How wide the frame is around a screen: wide (1240 px) or roomy (780 px, wider on big windows). */
export type FrameWidth = 'wide' | 'roomy';

/** One screen as a domain registers it. */
export interface ScreenDefinition<K extends ScreenKind = ScreenKind> {
  kind: K;
  /** The frame around it. */
  frame: FrameWidth;
  /** Loads the screen's component; the domain's screens module, so the domain is one chunk fetched on first use. */
  load: () => Promise<ComponentType<ScreenProps<K>>>;
  /** The screen's identity: a new key shows a fresh screen. Default: the kind and all its parameters. */
  key?: (entry: ScreenEntry<K>) => string;
}

/** One tab of the tab bar as a domain registers it. */
export interface TabDefinition {
  /** The tab's key; "jobs" is the home tab. */
  key: string;
  /** Place in the bar, smallest first. */
  order: number;
  label: string;
  icon: IconName;
  /** The roles that see this tab; null stands for a signed-in account whose record is not known yet. */
  roles: readonly (Role | null)[];
  /** The screen the tab shows. */
  screen: PlainScreenKind;
}

/** The signed-out screens a domain may add: the mechanic's application ("apply"). */
export type SignedOutKind = 'apply';

/** What a signed-out screen that a domain adds receives from the app root. */
export interface SignedOutProps {
  api: ApiClient;
  /** Enters the signed-in client once the screen has signed the person in. */
  onSignedIn: () => void;
  /** Back to the sign-in screen. */
  onBack: () => void;
}

/** A screen definition of any kind. */
export type AnyScreenDefinition = { [K in ScreenKind]: ScreenDefinition<K> }[ScreenKind];

interface Registered {
  definition: ScreenDefinition;
  component: ComponentType<ScreenProps>;
}

/** The key of the home tab; the home entry is this tab. */
export const HOME_TAB = 'jobs';

/** Screens and tabs by kind and role. The page has one (`registry`); tests build their own. */
export class ScreenRegistry {
  private readonly screens = new Map<string, Registered>();
  private readonly tabs: TabDefinition[] = [];
  private readonly signedOut = new Map<SignedOutKind, ComponentType<SignedOutProps>>();

  /** Adds screens; a kind registered twice is a programming error. */
  registerScreens(...definitions: AnyScreenDefinition[]): void {
    for (const definition of definitions as readonly ScreenDefinition[]) {
      if (this.screens.has(definition.kind)) throw new Error(`The screen kind "${definition.kind}" is registered twice.`);
      this.screens.set(definition.kind, { definition, component: lazyScreen(definition.load) });
    }
  }

  /** Adds tabs; one key may be registered for several roles with different labels and screens. */
  registerTabs(...tabs: TabDefinition[]): void {
    this.tabs.push(...tabs);
  }

  /** Adds a signed-out screen; a kind registered twice is a programming error. */
  registerSignedOut(kind: SignedOutKind, load: () => Promise<ComponentType<SignedOutProps>>): void {
    if (this.signedOut.has(kind)) throw new Error(`The signed-out screen "${kind}" is registered twice.`);
    this.signedOut.set(kind, lazyScreen(load));
  }

  /** The signed-out screen a domain registered for a kind, or null. */
  signedOutScreen(kind: SignedOutKind): ComponentType<SignedOutProps> | null {
    return this.signedOut.get(kind) ?? null;
  }

  /** The registered screen of a kind, or null. */
  screen(kind: string): Registered | null {
    return this.screens.get(kind) ?? null;
  }

  /** The tabs a role sees, in order; null is the role while the account record is not known. */
  tabsFor(role: Role | null): TabDefinition[] {
    return this.tabs.filter((tab) => tab.roles.includes(role)).sort((a, b) => a.order - b.order);
  }

  /** The tab of a key for a role, or null. */
  tab(key: string, role: Role | null): TabDefinition | null {
    return this.tabsFor(role).find((tab) => tab.key === key) ?? null;
  }
}

/** The page's registry, which the domains' registration modules fill. */
export const registry = new ScreenRegistry();

/** Registers screens with the page's registry. */
export function registerScreens(...definitions: AnyScreenDefinition[]): void {
  registry.registerScreens(...definitions);
}

/** Registers a signed-out screen with the page's registry. */
export function registerSignedOut(kind: SignedOutKind, load: () => Promise<ComponentType<SignedOutProps>>): void {
  registry.registerSignedOut(kind, load);
}

/** Registers tabs with the page's registry. */
export function registerTabs(...tabs: TabDefinition[]): void {
  registry.registerTabs(...tabs);
}
