import type { ComponentChildren } from 'preact';
import type { Navigator } from '../core/app/registry';
import { Header } from '../core/ui/Header';

/*
 * Pieces every desk screen shares: the job badges (from the job pieces), the page title with the
 * section navigation, and the notice of an action.
 */

export { StatusBadge, UrgencyBadge, statusLabel } from '../jobs/pieces';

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

/**
 * The service's reason for refusing one field of a desk form, shown beside the field and tied to
 * it (spread `reasonProps` with the same id and text on the field).
 */
export function FieldReason({ id, text }: { id: string; text: string | undefined }) {
  return text ? (
    <span id={id} class="field-note error" role="alert">
      {text}
    </span>
  ) : null;
}

/** The attributes that tie a field to its `FieldReason`: described by it and invalid while there is one. */
export function reasonProps(id: string, text: string | undefined): { 'aria-describedby'?: string; 'aria-invalid'?: 'true' } {
  return text ? { 'aria-describedby': id, 'aria-invalid': 'true' } : {};
}
