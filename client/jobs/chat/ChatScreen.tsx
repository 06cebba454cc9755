import './chat.css';
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { ApiError, errorSentence, isOffline } from '../../core/api';
import type { ScreenProps } from '../../core/app/registry';
import { formatTimeSince } from '../../core/format';
import { Avatar, Header, Icon } from '../../core/ui';
import { statusLabel } from '../pieces';
import { fatesOf, loadChat, replayQueue, sendChatMessage, waitingMessages, type Chat, type ChatMessage, type Replay } from './api';
import { fateText, NO_FATES, reconcile, type KnownFates, type PendingMessage } from './pending';
import { useVisibleRepeat } from './visible';
import { CLOSED_TEXT, emptyText, LOAD_FAILED, NO_CHAT, OFFLINE_LOAD, QUEUED_NOTICE, SEND_FAILED, STAFF_NOTICE } from './words';

/** How often the conversation is loaded while the window is visible. */
export const CHAT_REFRESH_MS = 4_000;

/** The keys of the viewer's own messages in a conversation: the write ids they were sent with. */
function deliveredKeys(chat: Chat): Set<string> {
  const keys = new Set<string>();
  for (const m of chat.messages) if (typeof m.key === 'string' && m.key !== '') keys.add(m.key);
  return keys;
}

/** The title: the counterpart's name, "{tail} chat" for staff, "Chat" until loaded. */
function titleOf(chat: Chat | null): string {
  if (!chat) return 'Chat';
  if (chat.viewerRole === 'OPERATOR') return chat.mechanic?.name || 'Your mechanic';
  if (chat.viewerRole === 'MECHANIC') return chat.operatorName || 'The operator';
  return `${chat.tail} chat`;
}

function whoLine(chat: Chat): string {
  if (chat.viewerRole === 'OPERATOR') return 'Your mechanic';
  if (chat.viewerRole === 'MECHANIC') return 'The operator';
  return `${chat.operatorName ?? ''} and ${chat.mechanic?.name ?? ''}`;
}

/** The id of the viewer's last own delivered message when the counterpart has read up to it. */
export function seenMessageId(chat: Chat): string | null {
  const readAt = chat.viewerRole === 'OPERATOR' ? chat.seen?.mechanic : chat.viewerRole === 'MECHANIC' ? chat.seen?.operator : null;
  if (!readAt) return null;
  for (let i = chat.messages.length - 1; i >= 0; i -= 1) {
    const m = chat.messages[i]!;
    if (m.mine && !m.pending) return readAt >= m.at ? m.id : null;
  }
  return null;
}

/** What the screen remembers between loads: the load generation, the fates replays saw, the keys last delivered. */
interface Book {
  generation: number;
  fates: { refused: Set<string>; expired: Set<string> };
  delivered: Set<string>;
}

function learnInto(book: Book, replay: Replay | null): void {
  const seen: KnownFates = replay ? fatesOf(replay) : NO_FATES;
  for (const id of seen.refused) book.fates.refused.add(id);
  for (const id of seen.expired) book.fates.expired.add(id);
}

export function ChatScreen({ api, nav, entry }: ScreenProps<'chat'>) {
  const jobId = entry.jobId;
  const [chat, setChat] = useState<Chat | null>(null);
  const [error, setError] = useState('');
  const [text, setText] = useState('');
  const [sending, setSending] = useState(false);
  const [notice, setNotice] = useState('');
  const book = useRef<Book>({ generation: 0, fates: { refused: new Set(), expired: new Set() }, delivered: new Set() }).current;
  const [pending, setPending] = useState<PendingMessage[]>(() => reconcile([], waitingMessages(api, jobId), new Set(), 0));
  const learn = useCallback((replay: Replay | null) => learnInto(book, replay), [book]);
  const alive = useRef(true);
  const replaying = useRef(false);
  // The navigator may be a new object at each render of the app root; loads read the latest.
  const navRef = useRef(nav);
  navRef.current = nav;
  useEffect(() => () => void (alive.current = false), []);

  /** Shows the queue as it stands now, with what replays have seen. */
  const showQueue = useCallback(() => {
    setPending((p) => reconcile(p, waitingMessages(api, jobId), book.delivered, book.generation, book.fates));
  }, [api, jobId, book]);

  const loadsInFlight = useRef(0);
  const load = useCallback(async () => {
    book.generation += 1;
    const generation = book.generation;
    const queuedAtStart = new Set(waitingMessages(api, jobId).map((m) => m.writeId));
    loadsInFlight.current += 1;
    try {
      const answer = await loadChat(api, jobId);
      // Only the newest load applies: an earlier one answering late would show an older conversation.
      if (!alive.current || generation !== book.generation) return;
      book.delivered = deliveredKeys(answer);
      setChat(answer);
      setError('');
      setPending((p) =>
        reconcile(p, waitingMessages(api, jobId), book.delivered, book.generation, book.fates, { generation, queuedAtStart }),
      );
    } catch (failure) {
      if (!alive.current) return;
      if (failure instanceof ApiError && failure.status === 401) return navRef.current.signedOut();
      setError(isOffline(failure) ? OFFLINE_LOAD : failure instanceof ApiError && failure.code === 'not_found' ? NO_CHAT : LOAD_FAILED);
      showQueue();
    } finally {
      loadsInFlight.current -= 1;
    }
  }, [api, jobId, book, showQueue]);

  /** Replays the queue when this job has messages in it, then loads. */
  const refresh = useCallback(async () => {
    if (!replaying.current && waitingMessages(api, jobId).length > 0) {
      replaying.current = true;
      try {
        learn(await replayQueue(api));
      } finally {
        replaying.current = false;
      }
      if (!alive.current) return;
      showQueue();
    }
    // The timer and focus do not ask again while a load is on its way: on a slow line each new
    // load would otherwise overtake the last, and no answer would ever show.
    if (loadsInFlight.current === 0) await load();
  }, [api, jobId, learn, load, showQueue]);

  useEffect(() => {
    void refresh();
  }, [refresh]);

  // The device came back online: replay the whole queue, whatever job it holds, then load.
  // A replay already running is joined.
  const online = useCallback(async () => {
    learn(await replayQueue(api));
    if (!alive.current) return;
    showQueue();
    await load();
  }, [api, learn, load, showQueue]);

  useVisibleRepeat(
    CHAT_REFRESH_MS,
    () => void refresh(),
    () => void online(),
  );

  const send = async (event?: Event) => {
    event?.preventDefault();
    const body = text.trim();
    if (body === '' || sending) return;
    setSending(true);
    setNotice('');
    try {
      const outcome = await sendChatMessage(api, jobId, body);
      if (!alive.current) return;
      learn(outcome.kind === 'delivered' ? null : outcome.replay);
      if (outcome.kind === 'refused') {
        setNotice(outcome.failure instanceof ApiError ? errorSentence(outcome.failure) || SEND_FAILED : SEND_FAILED);
        showQueue();
        // A message the service did not take for a passing reason is not kept anywhere: its text
        // is still in the composer to send again, so no bubble stands for it.
        if (!book.fates.refused.has(outcome.writeId)) setPending((p) => p.filter((m) => m.writeId !== outcome.writeId));
        return;
      }
      setText('');
      if (outcome.kind === 'waiting') {
        showQueue();
        setNotice(QUEUED_NOTICE);
        return;
      }
      await load();
    } catch (failure) {
      if (alive.current) setNotice(failure instanceof ApiError ? failure.message : SEND_FAILED);
    } finally {
      if (alive.current) setSending(false);
    }
  };

  const title = titleOf(chat);
  const staff = chat !== null && chat.viewerRole !== 'OPERATOR' && chat.viewerRole !== 'MECHANIC';
  return (
    <div class="stack chat-screen">
      <Header
        title={title}
        onBack={nav.back}
        right={
          chat && (
            <span class="status-badge" data-status={chat.status}>
              {statusLabel(chat.status)}
            </span>
          )
        }
      />
      {error !== '' && <p class="notice error">{error}</p>}
      {chat === null && error === '' && <p class="meta">Loading…</p>}
      {chat !== null && (
        <>
          <div class="chat-head">
            <Avatar name={staff ? chat.tail : title} size={40} />
            <div>
              <p class="person-name">{whoLine(chat)}</p>
              <p class="meta">
                {chat.tail} at {chat.airport}
              </p>
            </div>
          </div>
          <p class="notice chat-notice">
            <Icon name="shield" size={18} />
            <span>{staff ? STAFF_NOTICE : (chat.notice ?? '')}</span>
          </p>
        </>
      )}
      {(chat !== null || pending.length > 0) && error !== NO_CHAT && <MessageList chat={chat} pending={pending} />}
      {chat !== null && chat.open && (
        <form class="composer" onSubmit={(e) => void send(e)}>
          <input
            type="text"
            value={text}
            maxLength={2000}
            aria-label="Write a message"
            placeholder={staff ? 'Write as dispatch' : 'Write a message'}
            onInput={(e) => setText(e.currentTarget.value)}
          />
          <button type="submit" disabled={sending || text.trim() === ''}>
            <Icon name="send" size={18} />
            {sending ? 'Sending…' : 'Send'}
          </button>
        </form>
      )}
      {chat !== null && !chat.open && <p class="meta">{CLOSED_TEXT}</p>}
      <p role="status" class={notice === '' ? 'sr-only' : 'notice'}>
        {notice}
      </p>
    </div>
  );
}

interface MessageListProps {
  chat: Chat | null;
  pending: readonly PendingMessage[];
}

/** The conversation's messages, then the ones this device still holds; the end stays in view as the last one changes. */
export function MessageList({ chat, pending }: MessageListProps) {
  const messages = chat?.messages ?? [];
  const seenId = chat ? seenMessageId(chat) : null;
  const endRef = useRef<HTMLDivElement>(null);
  const lastId = pending.length > 0 ? pending[pending.length - 1]!.writeId : messages[messages.length - 1]?.id;
  useLayoutEffect(() => {
    endRef.current?.scrollIntoView?.({ block: 'end' });
  }, [lastId]);
  const empty = messages.length === 0 && pending.length === 0;
  return (
    <section class="messages" aria-label="Messages" aria-live="polite">
      {empty && <p class="meta">{emptyText(chat?.viewerRole ?? '')}</p>}
      {messages.map((m) => (
        <Bubble key={m.id} message={m} seen={m.id === seenId} />
      ))}
      {pending.map((p) => (
        <div key={p.writeId} class={`bubble-row mine pending${p.fate === 'waiting' ? '' : ' unsent'}`} data-write-id={p.writeId}>
          <div class="bubble">{p.body}</div>
          <div class="bubble-time">{fateText(p.fate)}</div>
        </div>
      ))}
      <div ref={endRef} />
    </section>
  );
}

function Bubble({ message, seen }: { message: ChatMessage; seen: boolean }) {
  const mine = message.mine === true || message.senderRole === 'YOU';
  return (
    <div class={`bubble-row${mine ? ' mine' : ''}${message.pending ? ' pending' : ''}`}>
      {!mine && (
        <div class="bubble-sender">
          {message.senderName}
          {message.senderRole === 'ADMIN' ? ' · Vazovodo' : ''}
        </div>
      )}
      <div class="bubble">{message.body}</div>
      <div class="bubble-time">
        {message.pending ? 'Waiting to send' : formatTimeSince(message.at)}
        {seen ? ' · Seen' : ''}
      </div>
    </div>
  );
}
