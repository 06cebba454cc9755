import { useEffect, useState } from 'preact/hooks';
import type { ScreenProps } from '../core/app/registry';
import { formatDateTime } from '../core/format';
import { auditTrail, type AuditFilters } from './api';
import { sectionLoadFailure } from './failure';
import { LoadBanner } from './pieces';
import type { AuditTrail } from './records';

/*
 * The audit trail: every desk action, newest first. It loads when opened and whenever its filter
 * changes, and at no other time.
 */
export function AuditSection({ api, nav }: Pick<ScreenProps, 'api' | 'nav'>) {
  const [filter, setFilter] = useState<AuditFilters>({});
  const [trail, setTrail] = useState<AuditTrail | null>(null);
  const [failure, setFailure] = useState<string | null>(null);

  useEffect(() => {
    let current = true;
    setTrail(null);
    setFailure(null);
    auditTrail(api, filter).then(
      (answer) => current && setTrail(answer),
      (error: unknown) => {
        if (!current) return;
        const outcome = sectionLoadFailure(error, 'The audit trail');
        if (outcome.kind === 'signedOut') nav.signedOut();
        else setFailure(outcome.text);
      },
    );
    return () => {
      current = false;
    };
  }, [api, nav, filter]);

  return (
    <div class="stack-lg">
      <p class="lede">Every action taken at the dispatch desk, newest first. Nothing here can be edited or removed.</p>
      {filter.target && (
        <p class="meta">
          Showing one target only.{' '}
          <button type="button" class="link" onClick={() => setFilter({})}>
            Show everything
          </button>
        </p>
      )}
      <LoadBanner text={failure} />
      {trail === null ? (
        failure === null && <p class="lede">Loading the audit trail…</p>
      ) : trail.rows.length === 0 ? (
        <p class="desk-empty">
          Nothing recorded yet. Entries appear the moment anyone verifies a mechanic, matches a job, or uses the support desk.
        </p>
      ) : (
        <ol class="stack" aria-label="Audit entries">
          {trail.rows.map((row) => (
            <li key={row.id} class="panel stack">
              <div class="desk-audit-head">
                <strong class={row.highImpact ? 'high' : undefined}>{row.label}</strong>
                <span class="meta">{formatDateTime(row.createdAt)}</span>
              </div>
              <p>{row.summary}</p>
              <p class="meta">
                {row.adminName} · {row.adminEmail} ·{' '}
                <button type="button" class="link" onClick={() => setFilter({ type: row.targetType, target: row.targetId })}>
                  {row.targetLabel ?? row.targetType.toLowerCase()} — see everything for this
                </button>
              </p>
            </li>
          ))}
        </ol>
      )}
      <div class="actions">
        {filter.after && (
          <button type="button" class="secondary" onClick={() => setFilter({ type: filter.type, target: filter.target })}>
            Back to the most recent
          </button>
        )}
        {trail?.truncated && trail.next && (
          <button type="button" class="secondary" onClick={() => setFilter({ ...filter, after: trail.next })}>
            Older entries
          </button>
        )}
      </div>
    </div>
  );
}
