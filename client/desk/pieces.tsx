import type { ComponentChildren } from 'preact';
import type { Navigator } from '../core/app/registry';
import { Header } from '../core/ui/Header';

/*
 * Pieces every desk screen shares: the badges for status and urgency (drawn here with the core's
 * badge classes), the page title with the section navigation, and the notice of an action.
 */

const STATUS_LABELS: Record<string, string> = {
  SUBMITTED: 'Submitted',
  MATCHED: 'Matched',
  EN_ROUTE: 'En route',
  IN_PROGRESS: 'In progress',
  COMPLETE: 'Complete',
  CANCELLED: 'Cancelled',
};

const URGENCY_LABELS: Record<string, string> = {
  GROUNDED_NOW: 'Grounded now',
  WITHIN_24H: 'Within 24 hours',
  SCHEDULING_AHEAD: 'Scheduling ahead',
};

/** A status's label; a value this client does not know reads as it came. */
export function statusLabel(status: string): string {
  return STATUS_LABELS[status] ?? status;
}

export function StatusBadge({ status }: { status: string }) {
  return (
    <span class="status-badge" data-status={status}>
      {statusLabel(status)}
    </span>
  );
}

export function UrgencyBadge({ urgency }: { urgency: string }) {
  return (
    <span class="urgency-badge" data-urgency={urgency}>
      {URGENCY_LABELS[urgency] ?? urgency}
    </span>
  );
}

/** The desk's sections in the order of the navigation; "business" is for the owner only. */
export const SECTIONS: readonly { key: string; label: string; ownerOnly?: boolean }[] = [
  { key: 'overview', label: 'Overview' },
  { key: 'users', label: 'User support' },
  { key: 'reports', label: 'Reports' },
  { key: 'audit', label: 'Audit trail' },
  { key: 'business', label: 'Business', ownerOnly: true },
  { key: 'config', label: 'Configuration' },
];

/** Opens a section: the overview is the home entry alone, any other section sits on top of it. */
export function openSection(nav: Navigator, key: string): void {
  if (key === 'overview') nav.home();
  else nav.land({ kind: 'desk', section: key });
}

interface DeskTitleProps {
  /** The key of the section shown. */
  current: string;
  owner: boolean;
  nav: Navigator;
}

/** The page title "Vazovodo desk" over one button per section; the current one is marked and inert. */
export function DeskTitle({ current, owner, nav }: DeskTitleProps) {
  return (
    <>
      <Header title="Vazovodo desk" />
      <nav class="desk-tabs" aria-label="Desk sections">
        {SECTIONS.filter((s) => owner || !s.ownerOnly).map((s) => (
          <button
            key={s.key}
            type="button"
            class="desk-tab"
            aria-current={s.key === current ? 'page' : undefined}
            onClick={() => {
              if (s.key !== current) openSection(nav, s.key);
            }}
          >
            {s.label}
          </button>
        ))}
      </nav>
    </>
  );
}

/** What an action left to say: a plain sentence or one marked bad. */
export interface Notice {
  text: string;
  bad: boolean;
}

/** The notice of the last action; announced politely, drawn as bad for failures. */
export function ActionNotice({ notice }: { notice: Notice | null }) {
  return (
    <div role="status" aria-live="polite">
      {notice && <p class={notice.bad ? 'notice bad' : 'notice'}>{notice.text}</p>}
    </div>
  );
}

/** The banner of a failed load, above whatever was shown before. */
export function LoadBanner({ text }: { text: string | null }) {
  return text ? (
    <p class="banner-offline" role="alert">
      {text}
    </p>
  ) : null;
}

export function Panel({ title, children, label }: { title: ComponentChildren; children: ComponentChildren; label?: string }) {
  return (
    <section class="panel stack" aria-label={label}>
      <h2 class="desk-heading">{title}</h2>
      {children}
    </section>
  );
}
