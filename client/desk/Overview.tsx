import { useCallback, useState } from 'preact/hooks';
import type { ScreenProps } from '../core/app/registry';
import { formatDateTime, formatMoney, formatTimeSince } from '../core/format';
import { useNewestRead } from '../core/screen';
import { Icon } from '../core/ui/Icon';
import { overview, type OverviewFilters } from './api';
import { ConversationsPanel } from './Conversations';
import { overviewLoadFailure } from './failure';
import { useDeskAction, useLiveLoad } from './hooks';
import { MapPreview } from './MapPreview';
import { overviewPanels, type OverviewPanelProps, type OverviewSlot } from './overviewPanels';
import { Pager } from './Pager';
import { ActionNotice, DeskTitle, LoadBanner, StatusBadge, UrgencyBadge } from './pieces';
import type { Overview, QueueRow, StatusLine } from './records';

/** The overview refreshes itself this often while it is shown. */
export const OVERVIEW_PERIOD_MS = 60_000;

/*
 * The desk overview: a live picture of the service, loaded when it opens, every minute, on focus
 * and on reconnection. A failed load keeps the last picture under a banner.
 */
export function DeskOverviewPage({ api, me, nav }: ScreenProps) {
  const [query, setQuery] = useState<OverviewFilters>({});
  const [data, setData] = useState<Overview | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  // Only the answer to the newest load is shown: a slow answer to an earlier query, or to the
  // poll that a focus overtook, never replaces the one asked for since.
  const reads = useNewestRead();

  const load = useCallback(() => {
    const newest = reads.begin();
    overview(api, query).then(
      (answer) => {
        if (!newest()) return;
        setData(answer);
        setFailure(null);
      },
      (error: unknown) => {
        if (!newest()) return;
        const outcome = overviewLoadFailure(error);
        if (outcome.kind === 'signedOut') nav.signedOut();
        else setFailure(outcome.text);
      },
    );
  }, [api, query, nav, reads]);
  useLiveLoad(load, OVERVIEW_PERIOD_MS);
  const actions = useDeskAction(load);

  const change = (patch: OverviewFilters) => {
    reads.drop();
    setQuery((q) => ({ ...q, ...patch }));
  };
  const openJob = (id: string) => nav.open({ kind: 'deskjob', id });
  const slot = (name: OverviewSlot) =>
    data !== null && (
      <Slot
        name={name}
        props={{ api, nav, data, query, change, actions: { busy: actions.busy, run: actions.run, reasonsOf: actions.reasonsOf } }}
      />
    );

  return (
    <div class="desk stack-lg">
      <DeskTitle current="overview" owner={me?.user.role === 'OWNER'} nav={nav} />
      <LoadBanner text={failure} />
      <ActionNotice notice={actions.notice} />
      {data === null ? (
        failure === null && <p class="lede">Loading the desk…</p>
      ) : (
        <>
          <Problems lines={data.status.lines} />
          <Tiles counts={data.counts} />
          {slot('afterTiles')}
          <Owed owed={data.owed} onOpen={openJob} />
          <FindJob
            key={query.find ?? ''}
            find={query.find ?? null}
            results={data.find}
            onFind={(find) => change({ find })}
            onOpen={openJob}
          />
          <OpenRequests queue={data.queue} cursor={query.q ?? null} onPage={(q) => change({ q })} onOpen={openJob} />
          {slot('afterQueue')}
          <MapPreview />
          <ConversationsPanel api={api} nav={nav} after={data} />
        </>
      )}
    </div>
  );
}

/** The panels registered for one place on the overview. */
function Slot({ name, props }: { name: OverviewSlot; props: OverviewPanelProps }) {
  return (
    <>
      {overviewPanels(name).map(({ key, Panel }) => (
        <Panel key={key} {...props} />
      ))}
    </>
  );
}

const STATE_WORDS: Record<string, string> = { down: 'Down', degraded: 'Degraded' };

function Problems({ lines }: { lines: StatusLine[] }) {
  const problems = lines.filter((l) => l.state === 'down' || l.state === 'degraded');
  if (problems.length === 0) {
    return (
      <p class="desk-callout">
        <Icon name="shield" /> All systems working
      </p>
    );
  }
  return (
    <section class="desk-alert stack" aria-label="Problems">
      <h2 class="desk-alert-head">
        <Icon name="alert" /> {problems.length === 1 ? '1 thing needs attention' : `${problems.length} things need attention`}
      </h2>
      <ul class="stack">
        {problems.map((l) => (
          <li key={l.key}>
            <span class={`state ${l.state}`}>{STATE_WORDS[l.state]}</span> <strong>{l.label}</strong>
            {' — '}
            {l.detail}
          </li>
        ))}
      </ul>
    </section>
  );
}

function Tiles({ counts }: { counts: Overview['counts'] }) {
  const tiles = [
    { label: 'Open jobs', value: counts.open, warns: false },
    { label: 'Unassigned', value: counts.unassigned, warns: true },
    { label: 'To approve', value: counts.pendingMechanics, warns: true },
    { label: 'Reports', value: counts.openReports, warns: true },
  ];
  return (
    <ul class="tiles" aria-label="Counts">
      {tiles.map((t) => (
        <li key={t.label} class={t.warns && t.value > 0 ? 'tile warn' : 'tile'}>
          <span class="tile-value">{t.value}</span>
          <span class="tile-label">{t.label}</span>
        </li>
      ))}
    </ul>
  );
}

function Owed({ owed, onOpen }: { owed: Overview['owed']; onOpen: (id: string) => void }) {
  if (owed.rows.length === 0) return null;
  const all = Math.max(owed.count ?? owed.rows.length, owed.rows.length);
  return (
    <section class="section stack" aria-labelledby="desk-owed">
      <div class="list-head">
        <h2 id="desk-owed" class="desk-heading">
          Cancellation fees to invoice
        </h2>
        <span class="count">
          {formatMoney(owed.totalCents)} across {all}
        </span>
      </div>
      {all > owed.rows.length && (
        <p class="meta">
          Showing {owed.rows.length} of them; the total counts all {all}.
        </p>
      )}
      <p class="meta">
        Each of these operators was told we would invoice them. Nothing sends an invoice — this is the list of people still owed a bill.
      </p>
      <ul class="stack">
        {owed.rows.map((r) => (
          <li key={r.id} class="desk-owed-row">
            <button type="button" class="link-tail" onClick={() => onOpen(r.id)}>
              {r.tail}
            </button>{' '}
            <span class="meta">
              {r.airport} · {r.contactName} · cancelled {formatDateTime(r.cancelledAt)}
            </span>{' '}
            <strong>{formatMoney(r.feeCents)}</strong>
          </li>
        ))}
      </ul>
    </section>
  );
}

interface FindJobProps {
  find: string | null;
  results: Overview['find'];
  onFind: (find: string | null) => void;
  onOpen: (id: string) => void;
}

function FindJob({ find, results, onFind, onOpen }: FindJobProps) {
  const [text, setText] = useState(find ?? '');
  return (
    <section class="section stack" aria-labelledby="desk-find">
      <h2 id="desk-find" class="desk-heading">
        Find a job
      </h2>
      <form
        class="actions"
        role="search"
        onSubmit={(e) => {
          e.preventDefault();
          const trimmed = text.trim();
          onFind(trimmed === '' ? null : trimmed);
        }}
      >
        <input
          type="search"
          aria-label="Find a job"
          placeholder="Tail number or airport"
          maxLength={40}
          value={text}
          onInput={(e) => setText(e.currentTarget.value)}
        />
        <button type="submit" class="secondary">
          Search
        </button>
        {find && (
          <button
            type="button"
            class="link"
            onClick={() => {
              setText('');
              onFind(null);
            }}
          >
            Clear
          </button>
        )}
      </form>
      {find && results && results.length === 0 && (
        <p class="meta">No job matches “{find}”. Tail numbers are stored as they were typed — try the airport instead.</p>
      )}
      {find && results && results.length > 0 && (
        <ul class="stack" aria-label="Jobs found">
          {results.map((j) => (
            <li key={j.id} class="desk-found-row">
              <button type="button" class="link-tail" onClick={() => onOpen(j.id)}>
                {j.tail} · {j.airport}
              </button>{' '}
              <span class="meta">
                {j.aircraft} · {j.mechanicName ?? 'unassigned'} · {formatDateTime(j.postedAt)}
              </span>{' '}
              <StatusBadge status={j.status} />
              {j.paymentStatus !== 'UNPAID' && <span class="meta"> {j.paymentStatus.toLowerCase()}</span>}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

interface OpenRequestsProps {
  queue: Overview['queue'];
  cursor: string | null;
  onPage: (cursor: string | null) => void;
  onOpen: (id: string) => void;
}

function OpenRequests({ queue, cursor, onPage, onOpen }: OpenRequestsProps) {
  const shown = queue.rows.length;
  return (
    <section class="section stack" aria-labelledby="desk-queue">
      <div class="list-head">
        <h2 id="desk-queue" class="desk-heading">
          Open requests
        </h2>
        <span class="count">{shown === queue.total ? `${queue.total} open` : `showing ${shown} of ${queue.total} open`}</span>
      </div>
      {shown === 0 ? (
        <p class="desk-empty">No open requests.</p>
      ) : (
        <table class="desk-table">
          <thead>
            <tr>
              <th scope="col">Tail / Airport</th>
              <th scope="col">Urgency</th>
              <th scope="col">Issue</th>
              <th scope="col">Status</th>
              <th scope="col">Mechanic / reach</th>
            </tr>
          </thead>
          <tbody>
            {queue.rows.map((row) => (
              <QueueLine key={row.id} row={row} onOpen={onOpen} />
            ))}
          </tbody>
        </table>
      )}
      <Pager cursor={cursor} next={queue.next} onChange={onPage} label="Open requests pages" />
    </section>
  );
}

function QueueLine({ row, onOpen }: { row: QueueRow; onOpen: (id: string) => void }) {
  return (
    <tr class="clickable" onClick={() => onOpen(row.id)}>
      <td data-label="Tail / Airport">
        <button type="button" class="row-open link-tail" onClick={(e) => (e.stopPropagation(), onOpen(row.id))}>
          {row.tail}
        </button>
        <div class="meta">{row.airport}</div>
      </td>
      <td data-label="Urgency">
        <UrgencyBadge urgency={row.urgency} />
      </td>
      <td data-label="Issue">
        <div class="desk-clip">{row.issue}</div>
        <div class="meta">
          {row.aircraft} · posted {formatTimeSince(row.postedAt)}
        </div>
      </td>
      <td data-label="Status">
        <span class="chips">
          <StatusBadge status={row.status} />
          {row.emailUnconfirmed && <span class="desk-chip warn">Email unconfirmed</span>}
          {row.onHold && <span class="desk-chip alert">On hold</span>}
        </span>
      </td>
      <td data-label="Mechanic / reach">
        {row.mechanicName ?? (row.notified > 0 ? `${row.notified} notified` : <strong class="error">Nobody notified</strong>)}
      </td>
    </tr>
  );
}
