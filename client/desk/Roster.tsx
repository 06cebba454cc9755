import { useState } from 'preact/hooks';
import * as v from 'valibot';
import { registerOverviewPanel, type OverviewPanelProps } from './overviewPanels';
import { Pager } from './Pager';
import { RosterLine } from './RosterRow';
import { ROSTER_TABS, RosterSchema, tabLabel, type Roster } from './rosterRecords';

/*
 * The mechanic roster on the overview: the tabs with their counts, the look-up, the callout while
 * mechanics wait on verification, one row per mechanic with its four checks and actions, and the
 * pager on the cursor `r`. Tabs and the look-up change the overview query, which drops the cursor.
 */

export function RosterPanel(props: OverviewPanelProps) {
  const parsed = v.safeParse(RosterSchema, props.data.roster);
  if (!parsed.success) return null;
  return <RosterSection roster={parsed.output} {...props} />;
}

function RosterSection({ roster, api, query, change, actions }: OverviewPanelProps & { roster: Roster }) {
  const shown = roster.rows.length;
  const searching = Boolean(roster.search);
  const counted = shown === roster.total ? `${roster.total} ${searching ? 'found' : 'total'}` : `showing ${shown} of ${roster.total}`;
  const pickTab = (tab: string) => change({ tab, r: null });
  // A mechanic's open jobs are found by the overview's job search, which names them.
  const openJobs = (fullName: string) => {
    change({ find: fullName });
    document.getElementById('desk-find')?.scrollIntoView({ block: 'start' });
  };
  return (
    <section class="section stack" aria-labelledby="desk-roster">
      <div class="list-head">
        <h2 id="desk-roster" class="desk-heading">
          Mechanic roster
        </h2>
        <span class="count">{counted}</span>
      </div>
      <nav class="desk-roster-tabs" aria-label="Roster tabs">
        {ROSTER_TABS.map((t) => (
          <button
            key={t.key}
            type="button"
            class="desk-tab"
            aria-current={t.key === roster.tab ? 'true' : undefined}
            onClick={() => pickTab(t.key)}
          >
            {t.label} {roster.counts[t.key]}
          </button>
        ))}
      </nav>
      <LookUp search={roster.search ?? null} onSearch={(search) => change({ search, r: null })} />
      {roster.tab !== 'pending' && roster.pending > 0 && (
        <p class="desk-callout">
          <strong>
            {roster.pending} mechanic{roster.pending > 1 ? 's' : ''} waiting on verification.
          </strong>{' '}
          They cannot take work until someone looks.{' '}
          <button type="button" class="link" onClick={() => pickTab('pending')}>
            Work the queue
          </button>
        </p>
      )}
      {shown === 0 ? (
        <p class="desk-empty">
          {searching
            ? `Nobody in “${tabLabel(roster.tab)}” matches “${roster.search ?? ''}”. Certificate numbers match without spaces or dashes.`
            : `Nobody in “${tabLabel(roster.tab)}”.`}
        </p>
      ) : (
        <table class="desk-table desk-roster">
          <thead>
            <tr>
              {['Name', 'Home base', 'Ratings', 'Status', 'ID check', 'FAA check', 'Cert #', 'Actions'].map((c) => (
                <th key={c} scope="col">
                  {c}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {roster.rows.map((row) => (
              <RosterLine key={row.id} row={row} api={api} actions={actions} onOpenJobs={openJobs} />
            ))}
          </tbody>
        </table>
      )}
      <Pager cursor={query.r ?? null} next={roster.next} onChange={(r) => change({ r })} label="Roster pages" />
    </section>
  );
}

function LookUp({ search, onSearch }: { search: string | null; onSearch: (search: string | null) => void }) {
  const [text, setText] = useState(search ?? '');
  return (
    <form
      class="actions"
      role="search"
      aria-label="Roster look-up"
      onSubmit={(e) => {
        e.preventDefault();
        const trimmed = text.trim();
        onSearch(trimmed === '' ? null : trimmed);
      }}
    >
      <input
        type="search"
        aria-label="Look up a mechanic"
        placeholder="Name or certificate number"
        maxLength={60}
        value={text}
        onInput={(e) => setText(e.currentTarget.value)}
      />
      <button type="submit" class="secondary">
        Look up
      </button>
      {search && (
        <button
          type="button"
          class="link"
          onClick={() => {
            setText('');
            onSearch(null);
          }}
        >
          Clear
        </button>
      )}
    </form>
  );
}

registerOverviewPanel({ key: 'roster', slot: 'afterQueue', order: 10, Panel: RosterPanel });
