import { useCallback, useEffect, useId, useState } from 'preact/hooks';
import type { ScreenProps } from '../core/app/registry';
import { formatDateTime } from '../core/format';
import { useNewestRead } from '../core/screen';
import { sectionLoadFailure } from './failure';
import { useDeskAction } from './hooks';
import { ActionNotice, FieldReason, LoadBanner, reasonProps } from './pieces';
import { ageText, deskReports, moreOpen, resolveReport, safetyWarning, type DeskReports, type OpenReport } from './reports';

/** A report's closing note is at most this long. */
export const NOTE_MAX = 2000;

type SectionProps = Pick<ScreenProps, 'api' | 'nav'>;

/*
 * Reports raised on jobs, oldest open one first, acknowledged and closed with a note. The list
 * loads on opening, on window focus and after every action that went through; notes typed here
 * are kept per report while the screen is open.
 */
export function ReportsSection({ api, nav }: SectionProps) {
  const [reports, setReports] = useState<DeskReports | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [notes, setNotes] = useState<Record<string, string>>({});

  // Only the newest load's answer is shown: a focus may overtake the reload after an action.
  const reads = useNewestRead();

  const load = useCallback(() => {
    const newest = reads.begin();
    deskReports(api).then(
      (answer) => {
        if (!newest()) return;
        setReports(answer);
        setFailure(null);
      },
      (error: unknown) => {
        if (!newest()) return;
        const outcome = sectionLoadFailure(error, 'The reports');
        if (outcome.kind === 'signedOut') nav.signedOut();
        else setFailure(outcome.text);
      },
    );
  }, [api, nav, reads]);
  useEffect(() => {
    load();
    window.addEventListener('focus', load);
    return () => window.removeEventListener('focus', load);
  }, [load]);
  const { busy, notice, reasonsOf, run } = useDeskAction(load);

  const openJob = (id: string) => nav.open({ kind: 'deskjob', id });
  const act = (report: OpenReport, status: 'ACKNOWLEDGED' | 'CLOSED') =>
    run(`${status}:${report.id}`, async () => {
      await resolveReport(api, report.id, status, notes[report.id] ?? '');
      return status === 'CLOSED' ? `${report.tail}: report closed.` : `${report.tail}: marked as being looked at.`;
    });

  const warning = reports && safetyWarning(reports.open);
  return (
    <div class="stack-lg">
      <p class="lede">
        Raised by operators and mechanics. Oldest first — an untouched report from three days ago is the thing worth seeing.
      </p>
      <LoadBanner text={failure} />
      <ActionNotice notice={notice} />
      {reports === null ? (
        failure === null && <p class="lede">Loading the reports…</p>
      ) : (
        <>
          {warning && (
            <p class="desk-alert" role="alert">
              <strong>{warning}</strong>
            </p>
          )}
          {reports.open.length === 0 ? (
            <p class="desk-empty">Nothing open. Reports appear here the moment an operator or mechanic files one.</p>
          ) : (
            <ul class="stack" aria-label="Open reports">
              {reports.open.map((r) => (
                <li key={r.id}>
                  <ReportPanel
                    report={r}
                    note={notes[r.id] ?? ''}
                    onNote={(text) => setNotes((n) => ({ ...n, [r.id]: text }))}
                    refused={reasonsOf(`ACKNOWLEDGED:${r.id}`, `CLOSED:${r.id}`).note}
                    busy={busy}
                    onAct={(status) => void act(r, status)}
                    onOpen={openJob}
                  />
                </li>
              ))}
            </ul>
          )}
          {moreOpen(reports) && <p class="meta">Showing the oldest {reports.limits.open} open reports. Close some to see the rest.</p>}
          <RecentlyClosed reports={reports} onOpen={openJob} />
        </>
      )}
    </div>
  );
}

interface ReportPanelProps {
  report: OpenReport;
  note: string;
  onNote: (text: string) => void;
  /** The service's reason for refusing the note the last time this report was acted on. */
  refused: string | undefined;
  busy: string | null;
  onAct: (status: 'ACKNOWLEDGED' | 'CLOSED') => void;
  onOpen: (jobId: string) => void;
}

function ReportPanel({ report: r, note, onNote, refused, busy, onAct, onOpen }: ReportPanelProps) {
  const reasonId = useId();
  const who = r.reporter ? `${r.reporter.name} (${r.reporter.role.toLowerCase()}) · ${r.reporter.email}` : "reporter's account was deleted";
  return (
    <article class={r.safety ? 'panel stack desk-report urgent' : 'panel stack desk-report'} aria-label={`${r.tail} report`}>
      <div class="desk-badges">
        <button type="button" class="link-tail" onClick={() => onOpen(r.jobId)}>
          {r.tail}
        </button>
        <span class="meta">{r.airport}</span>
        <span class={r.safety ? 'desk-chip alert' : 'desk-chip'}>{r.category}</span>
        <span class="desk-chip warn">{r.statusLabel || r.status}</span>
      </div>
      <p class="meta">
        {who} · {formatDateTime(r.createdAt)} · <span class="desk-age">{ageText(r.createdAt)}</span>
      </p>
      <p class="desk-issue">{r.description}</p>
      <textarea
        aria-label={`Note on the ${r.tail} report`}
        {...reasonProps(reasonId, refused)}
        maxLength={NOTE_MAX}
        placeholder="What you concluded, and what you did"
        value={note}
        onInput={(e) => onNote(e.currentTarget.value)}
      />
      <FieldReason id={reasonId} text={refused} />
      <div class="actions">
        {r.status === 'OPEN' && (
          <button type="button" class="secondary" disabled={busy !== null} onClick={() => onAct('ACKNOWLEDGED')}>
            {busy === `ACKNOWLEDGED:${r.id}` ? 'Saving…' : "I'm looking at this"}
          </button>
        )}
        <button type="button" disabled={busy !== null || note.trim() === ''} onClick={() => onAct('CLOSED')}>
          {busy === `CLOSED:${r.id}` ? 'Closing…' : 'Close'}
        </button>
      </div>
      <p class="meta">
        Closing needs a note — a report closed with no reason tells whoever reads this next nothing at all. To actually stop the job, freeze
        it on the{' '}
        <button type="button" class="link" onClick={() => onOpen(r.jobId)}>
          job page
        </button>
        ; filing a report does not.
      </p>
    </article>
  );
}

function RecentlyClosed({ reports, onOpen }: { reports: DeskReports; onOpen: (jobId: string) => void }) {
  if (reports.closed.length === 0) return null;
  return (
    <section class="section stack" aria-labelledby="desk-closed">
      <h2 id="desk-closed" class="desk-heading">
        Recently closed
      </h2>
      <ul class="stack">
        {reports.closed.map((r) => (
          <li key={r.id}>
            <button type="button" class="link-tail small" onClick={() => onOpen(r.jobId)}>
              {r.tail}
            </button>
            <span class="meta">
              {' · '}
              {r.category} · closed {r.resolvedAt ? formatDateTime(r.resolvedAt) : '—'}
            </span>
            {r.resolutionNote && <p class="desk-issue">{r.resolutionNote}</p>}
          </li>
        ))}
      </ul>
      {reports.more.closed && <p class="meta">Showing the {reports.closed.length} most recently closed.</p>}
    </section>
  );
}
