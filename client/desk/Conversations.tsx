import { useEffect, useState } from 'preact/hooks';
import type { ScreenProps } from '../core/app/registry';
import { formatTimeSince } from '../core/format';
import { monitoredChats, partiesLine, senderName, type MonitoredChats } from './conversations';
import { StatusBadge } from './pieces';

/** The overview shows this many conversations until "Show all". */
export const CONVERSATIONS_SHOWN = 6;

interface ConversationsProps extends Pick<ScreenProps, 'api' | 'nav'> {
  /** The overview's latest answer: the list is asked for again after every overview that loads. */
  after: unknown;
}

/*
 * Every job conversation between an operator and a mechanic, in the service's order; each opens
 * the conversation screen, where dispatch reads as staff. A failed load keeps the list shown.
 */
export function ConversationsPanel({ api, nav, after }: ConversationsProps) {
  const [chats, setChats] = useState<MonitoredChats | null>(null);
  const [expanded, setExpanded] = useState(false);

  useEffect(() => {
    let current = true;
    monitoredChats(api).then(
      (answer) => current && setChats(answer),
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [api, after]);

  const list = chats?.conversations ?? [];
  const shown = expanded ? list : list.slice(0, CONVERSATIONS_SHOWN);
  return (
    <section class="section stack" aria-labelledby="desk-chats">
      <div class="list-head">
        <h2 id="desk-chats" class="desk-heading">
          Conversations
        </h2>
        <span class="count">{list.length}</span>
      </div>
      {chats === null ? (
        <p class="meta">Loading…</p>
      ) : list.length === 0 ? (
        <p class="desk-empty">No operator and mechanic have talked yet.</p>
      ) : (
        <ul class="stack desk-chats" aria-label="Conversations">
          {shown.map((c) => (
            <li key={c.jobId}>
              <button type="button" class="desk-chat" onClick={() => nav.open({ kind: 'chat', jobId: c.jobId })}>
                <span class="desk-chat-head">
                  <strong class="tail">{c.tail}</strong> <span class="meta">{c.airport}</span>
                  {c.sandbox && <span class="tag">review</span>}
                  <span class="push">
                    <StatusBadge status={c.status} />
                  </span>
                </span>
                <span class="meta">{partiesLine(c)}</span>
                {c.last && (
                  <span class="desk-chat-last">
                    <strong>{senderName(c.last)}:</strong> {c.last.body}
                  </span>
                )}
                {c.last && <span class="meta">{formatTimeSince(c.last.at)}</span>}
              </button>
            </li>
          ))}
        </ul>
      )}
      {!expanded && list.length > CONVERSATIONS_SHOWN && (
        <button type="button" class="link" onClick={() => setExpanded(true)}>
          Show all {list.length}
        </button>
      )}
      {chats?.more && chats.limit != null && (
        <p class="meta">Showing the {chats.limit} most recently active conversations. Find a job to read an older one.</p>
      )}
    </section>
  );
}
