import { useId, useState } from 'preact/hooks';
import * as v from 'valibot';
import { formatDateTime } from '../core/format';
import { Icon } from '../core/ui/Icon';
import { clearFaaRecheck } from './api';
import { registerOverviewPanel, type OverviewPanelProps } from './overviewPanels';
import { FieldReason, reasonProps } from './pieces';
import { RecheckSchema, type Recheck } from './rosterRecords';

/*
 * The register re-check panel: approved mechanics whom the latest airmen register no longer lists.
 * Urgent, above the money panels, and only while someone is flagged. Each row clears its flag with
 * what the dispatcher checked as the note.
 */

export function FaaRecheckPanel({ api, data, actions }: OverviewPanelProps) {
  const parsed = v.safeParse(RecheckSchema, data.faaRecheck);
  if (!parsed.success || parsed.output.length === 0) return null;
  const rows = parsed.output;
  const clear = (row: Recheck, note: string) =>
    actions.run(`faa:${row.id}`, async () => {
      await clearFaaRecheck(api, row.id, note);
      return `${row.name}: flag cleared.`;
    });
  return (
    <section class="desk-alert stack" aria-labelledby="desk-recheck">
      <h2 id="desk-recheck" class="desk-alert-head">
        <Icon name="alert" /> The FAA no longer lists {rows.length} approved {rows.length === 1 ? 'mechanic' : 'mechanics'}
      </h2>
      <p>
        Their name now matches only airmen the FAA's monthly file has stopped including — most often a revoked or surrendered certificate,
        sometimes a name change. Look each one up in the FAA Airmen Inquiry, then suspend them in the roster below, or clear the flag if
        they are still certificated. They can take work until you decide.
      </p>
      <ul class="stack">
        {rows.map((row) => (
          <RecheckRow
            key={row.id}
            row={row}
            busy={actions.busy}
            refused={actions.reasonsOf(`faa:${row.id}`).note}
            onClear={(note) => clear(row, note)}
          />
        ))}
      </ul>
    </section>
  );
}

interface RecheckRowProps {
  row: Recheck;
  busy: string | null;
  /** The service's reason for refusing the note the last time this flag was cleared. */
  refused: string | undefined;
  onClear: (note: string) => void;
}

function RecheckRow({ row, busy, refused, onClear }: RecheckRowProps) {
  const [note, setNote] = useState('');
  const reasonId = useId();
  return (
    <li class="desk-recheck-row">
      <span>
        <strong>{row.name}</strong> · {row.homeBase}
        {row.flaggedAt && ` · flagged ${formatDateTime(row.flaggedAt)}`}
      </span>
      <input
        type="text"
        aria-label={`What you checked about ${row.name}`}
        {...reasonProps(reasonId, refused)}
        placeholder="What you checked (optional)"
        maxLength={500}
        value={note}
        onInput={(e) => setNote(e.currentTarget.value)}
      />
      <button type="button" class="secondary" disabled={busy !== null} onClick={() => onClear(note)}>
        {busy === `faa:${row.id}` ? 'Saving…' : 'Still certificated — clear'}
      </button>
      <FieldReason id={reasonId} text={refused} />
    </li>
  );
}

registerOverviewPanel({ key: 'faaRecheck', slot: 'afterTiles', order: 10, Panel: FaaRecheckPanel });
