import './photos.css';
import { useCallback, useEffect, useState } from 'preact/hooks';
import { ApiError, type ApiClient } from '../../core/api';
import { formatDateTime } from '../../core/format';
import { fileIncident, listIncidents } from './api';
import { CATEGORIES, categoryLabel, MAX_DESCRIPTION, MIN_DESCRIPTION, reportStatusLabel, type Incident } from './records';

export interface IncidentSectionProps {
  api: ApiClient;
  jobId: string;
}

type Phase = 'closed' | 'form' | 'reported';

const OFFLINE = 'No connection, so this was not sent. If the aircraft is unsafe, call the operator and the mechanic now.';
const NOT_SENT = 'This was not sent. Try again.';

/** Whether a report may be sent: a category and 20 characters or more once trimmed. */
export function canSend(category: string, description: string): boolean {
  return category !== '' && description.trim().length >= MIN_DESCRIPTION;
}

function ReportList({ reports }: { reports: readonly Incident[] }) {
  return (
    <ul class="report-list">
      {reports.map((r) => (
        <li key={r.id}>
          <p class="meta">
            {categoryLabel(r.category)} · {formatDateTime(r.at)} · {reportStatusLabel(r.status)}
          </p>
          <p class="report-text">{r.description}</p>
        </li>
      ))}
    </ul>
  );
}

/** The incident reports: the viewer's list, the form, and the confirmation after a report. */
export function IncidentSection({ api, jobId }: IncidentSectionProps) {
  const [reports, setReports] = useState<Incident[]>([]);
  const [phase, setPhase] = useState<Phase>('closed');
  const [category, setCategory] = useState('');
  const [description, setDescription] = useState('');
  const [sending, setSending] = useState(false);
  const [error, setError] = useState('');

  const reload = useCallback(async () => {
    try {
      setReports(await listIncidents(api, jobId));
    } catch {
      setReports([]);
    }
  }, [api, jobId]);

  useEffect(() => {
    void reload();
  }, [reload]);

  const send = async (event: Event) => {
    event.preventDefault();
    if (!canSend(category, description) || sending) return;
    setSending(true);
    setError('');
    try {
      await fileIncident(api, jobId, category, description);
      setCategory('');
      setDescription('');
      setPhase('reported');
      void reload();
    } catch (failure) {
      setError(failure instanceof ApiError ? (failure.code === 'offline' ? OFFLINE : failure.message) : NOT_SENT);
    } finally {
      setSending(false);
    }
  };

  if (phase === 'reported') {
    return (
      <section class="section incidents" aria-label="Incident reports">
        <div role="status" class="stack">
          <p>
            <strong>Reported. Vazovodo has it.</strong>
          </p>
          <p>
            Your report is recorded with the time you filed it and stays as you wrote it. Vazovodo decides what happens next — including
            whether to put the job on hold.
          </p>
          <p class="error">If an aircraft is unsafe to fly right now, do not wait for us. Tell the operator and the mechanic directly.</p>
        </div>
        <ReportList reports={reports} />
      </section>
    );
  }

  if (phase === 'closed') {
    return (
      <section class="section incidents" aria-label="Incident reports">
        {reports.length > 0 && (
          <>
            <h2>Your reports</h2>
            <ReportList reports={reports} />
          </>
        )}
        <button type="button" class="link" onClick={() => setPhase('form')}>
          Something wrong with this job? Tell dispatch
        </button>
      </section>
    );
  }

  return (
    <section class="section incidents" aria-labelledby="report-title">
      <h2 id="report-title">Report a problem</h2>
      <p class="section-note">This goes to dispatch, with your name and the time. It is recorded exactly as you write it.</p>
      <p class="notice">
        <strong>This does not stop the job.</strong> A dispatcher reads it and decides. If an aircraft is unsafe to fly right now, say so to
        the operator and the mechanic directly — do not rely on this reaching someone in time.
      </p>
      <form class="stack" onSubmit={(e) => void send(e)}>
        <fieldset class="report-categories">
          <legend>What is this about?</legend>
          {CATEGORIES.map((c) => (
            <label key={c.value} class="choice">
              <input
                type="radio"
                name={`category-${jobId}`}
                value={c.value}
                checked={category === c.value}
                onChange={() => setCategory(c.value)}
              />
              <span>{c.label}</span>
            </label>
          ))}
        </fieldset>
        <div class="field">
          <label class="field-label" for={`report-text-${jobId}`}>
            What happened?
          </label>
          <textarea
            id={`report-text-${jobId}`}
            rows={5}
            maxLength={MAX_DESCRIPTION}
            value={description}
            placeholder="What you saw, when, and what you think should happen next."
            aria-describedby={`report-note-${jobId}`}
            onInput={(e) => setDescription(e.currentTarget.value)}
          />
          <span class="field-note" id={`report-note-${jobId}`}>
            Be specific. A dispatcher who has to ring you back to find out what you meant is a dispatcher who acts an hour later.
          </span>
        </div>
        {error !== '' && (
          <p class="notice error" role="alert">
            {error}
          </p>
        )}
        <div class="actions">
          <button type="submit" class="danger" disabled={sending || !canSend(category, description)}>
            {sending ? 'Sending…' : 'Send to dispatch'}
          </button>
          <button type="button" class="secondary" onClick={() => setPhase('closed')}>
            Cancel
          </button>
        </div>
      </form>
    </section>
  );
}
