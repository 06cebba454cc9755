import { useEffect, useId, useRef, useState } from 'preact/hooks';
import type { ApiClient } from '../core/api';
import { formatDateTime } from '../core/format';
import { confirmYesNo } from '../core/screen';
import { checkCertificate, decideMechanic, setSuspension } from './api';
import type { DeskActions } from './overviewPanels';
import { FieldReason, reasonProps } from './pieces';
import { chipClass, chipTone, knownAs, plural, verificationWords, type Check, type RosterRow } from './rosterRecords';

/*
 * One mechanic of the roster: who they are, the four checks as chips in the service's words, the
 * certificate check, the decision on a waiting mechanic, and suspending or reinstating them. The
 * suspension row opens under the row and closes the moment it is sent; a suspension that fails
 * puts the reason back, and one refused for its reason opens the row again with the service's
 * words beside it.
 */

/** The overview's job search takes at most this many characters. */
const FIND_MAX = 40;

interface RosterLineProps {
  row: RosterRow;
  api: ApiClient;
  actions: DeskActions;
  /** Lists the mechanic's open jobs on the desk (the overview's job search by their name). */
  onOpenJobs: (fullName: string) => void;
  /** Asks before a rejection; the web view's own dialog unless a test gives another. */
  confirm?: (question: string) => boolean;
}

export function RosterLine({ row, api, actions, onOpenJobs, confirm = confirmYesNo }: RosterLineProps) {
  const [suspending, setSuspending] = useState(false);
  const [reason, setReason] = useState('');
  const { busy, run } = actions;
  const suspendKey = `suspend:${row.id}`;
  // A refusal that names the reason opens the row again; one from before this row was drawn does not.
  const reasons = actions.reasonsOf(suspendKey);
  const seen = useRef(reasons);
  useEffect(() => {
    if (reasons === seen.current) return;
    seen.current = reasons;
    if (reasons.reason) setSuspending(true);
  }, [reasons]);
  const idle = busy === null;
  const name = knownAs(row);

  const decide = (status: 'VERIFIED' | 'REJECTED') => {
    if (status === 'REJECTED' && !confirm(`Reject ${name}? They will not be able to accept work.`)) return;
    void run(`decide:${row.id}`, async () => {
      await decideMechanic(api, row.id, status);
      return status === 'VERIFIED' ? `${name} is approved and can take work.` : `${name} was rejected.`;
    });
  };
  const check = () =>
    void run(`cert:${row.id}`, async () => {
      await checkCertificate(api, row.id);
      return `Certificate check run for ${row.fullName}.`;
    });
  const suspend = () => {
    const sent = reason;
    setSuspending(false);
    setReason('');
    void run(suspendKey, async () => {
      await setSuspension(api, row.id, true, sent);
      return `${row.fullName} is suspended pending review.`;
    }).then((done) => {
      if (!done) setReason(sent);
    });
  };
  const lift = () =>
    void run(suspendKey, async () => {
      await setSuspension(api, row.id, false, '');
      return `${row.fullName} can take work again.`;
    });

  return (
    <>
      <tr>
        <td data-label="Name">
          <NameCell row={row} onOpenJobs={onOpenJobs} />
        </td>
        <td data-label="Home base">{row.homeBase}</td>
        <td data-label="Ratings">
          {row.ratings}
          {row.isIA && ' · IA'}
        </td>
        <td data-label="Status">
          <Chip check="verification" status={row.verification} label={verificationWords(row.verification)} />
        </td>
        <td data-label="ID check">
          <Chip
            check="idCheck"
            status={row.idCheck.status}
            label={row.idCheck.label}
            hint={row.verifiedName ? `Verified as ${row.verifiedName}` : 'No ID verification'}
          />
        </td>
        <td data-label="FAA check">
          <Chip check="faa" status={row.faa.status} label={row.faa.label} hint={row.faa.detail} />
        </td>
        <td data-label="Cert #">
          <span class="desk-cert">
            <span class="tail">{row.certificateNumber}</span>
            <Chip check="certCheck" status={row.certCheck.status} label={row.certCheck.label} hint={row.certCheck.note} />
            <button type="button" class="secondary small" disabled={!idle} onClick={check}>
              {busy === `cert:${row.id}` ? 'Checking…' : 'Check'}
            </button>
          </span>
        </td>
        <td data-label="Actions">
          <span class="actions desk-row-actions">
            {row.verification === 'PENDING' && (
              <>
                <button type="button" class="ok small" disabled={!idle} onClick={() => decide('VERIFIED')}>
                  {busy === `decide:${row.id}` ? 'Saving…' : 'Verify'}
                </button>
                <button type="button" class="danger small" disabled={!idle} onClick={() => decide('REJECTED')}>
                  Reject
                </button>
              </>
            )}
            {row.suspended ? (
              <button type="button" class="secondary small" disabled={!idle} onClick={lift}>
                {busy === suspendKey ? 'Saving…' : 'Lift suspension'}
              </button>
            ) : (
              <button
                type="button"
                class="secondary small"
                disabled={!idle}
                aria-expanded={suspending}
                onClick={() => {
                  if (suspending) setReason('');
                  setSuspending(!suspending);
                }}
              >
                {suspending ? 'Cancel' : 'Suspend'}
              </button>
            )}
          </span>
        </td>
      </tr>
      {suspending && (
        <SuspensionRow fullName={row.fullName} idle={idle} reason={reason} onReason={setReason} refused={reasons.reason} onSend={suspend} />
      )}
    </>
  );
}

function NameCell({ row, onOpenJobs }: { row: RosterRow; onOpenJobs: (fullName: string) => void }) {
  const dup = row.duplicateCertificates;
  return (
    <div class="stack-xs">
      <strong>{row.fullName}</strong>
      {row.verifiedName && row.verifiedName !== row.fullName && <span class="meta">ID name: {row.verifiedName}</span>}
      {row.lastNote && (
        <span class="meta desk-note" title={row.lastNote}>
          {row.lastNote}
        </span>
      )}
      <span class="chips">
        {!row.available && <span class="desk-chip">Off duty</span>}
        {row.suspended && (
          <span class="desk-chip alert" title={row.suspendedReason ?? undefined}>
            Suspended
          </span>
        )}
        {dup > 0 && <span class="desk-chip alert">Certificate on {plural(dup, 'other profile', 'other profiles')}</span>}
      </span>
      <span class="meta">
        {row.rating
          ? `${'★'.repeat(Math.round(row.rating.avg))} ${row.rating.avg.toFixed(1)} (${row.rating.count})`
          : `Joined ${formatDateTime(row.joinedAt)}`}
      </span>
      {row.fullName.length <= FIND_MAX && (
        <button
          type="button"
          class="link desk-open-jobs"
          aria-label={`Open jobs of ${row.fullName}`}
          onClick={() => onOpenJobs(row.fullName)}
        >
          Open jobs
        </button>
      )}
    </div>
  );
}

interface ChipProps {
  check: Check;
  status: string;
  label: string;
  hint?: string | null;
}

/** One check as a chip: the tone from its status, the service's words, the detail on hover. */
function Chip({ check, status, label, hint }: ChipProps) {
  return (
    <span class={chipClass(chipTone(check, status))} title={hint ?? undefined}>
      {label || status}
    </span>
  );
}

interface SuspensionRowProps {
  fullName: string;
  idle: boolean;
  reason: string;
  onReason: (text: string) => void;
  /** The service's reason for refusing the reason last sent. */
  refused: string | undefined;
  onSend: () => void;
}

/** The suspension form under a row, spanning the table; its reason is focused when it opens. */
function SuspensionRow({ fullName, idle, reason, onReason, refused, onSend }: SuspensionRowProps) {
  const field = useRef<HTMLTextAreaElement>(null);
  const reasonId = useId();
  useEffect(() => field.current?.focus(), []);
  return (
    <tr class="desk-suspension">
      <td colSpan={8}>
        <form
          class="stack"
          onSubmit={(e) => {
            e.preventDefault();
            if (reason.trim() === '') return;
            onSend();
          }}
        >
          <textarea
            ref={field}
            aria-label={`Why suspend ${fullName}`}
            {...reasonProps(reasonId, refused)}
            placeholder="What prompted this, and what needs to be established before it is lifted?"
            maxLength={1000}
            rows={2}
            value={reason}
            onInput={(e) => onReason(e.currentTarget.value)}
          />
          <FieldReason id={reasonId} text={refused} />
          <span class="actions">
            <button type="submit" class="danger" disabled={!idle || reason.trim() === ''}>
              Suspend {fullName}
            </button>
          </span>
        </form>
      </td>
    </tr>
  );
}
