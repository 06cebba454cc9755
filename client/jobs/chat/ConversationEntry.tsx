import { isDeskRole, type AccountRecord } from '../../core/api';
import type { Navigator } from '../../core/app/registry';
import { Avatar, Icon } from '../../core/ui';
import type { Job } from '../records';

export interface ConversationEntryProps {
  job: Job;
  me: AccountRecord | null;
  nav: Navigator;
}

/** The counterpart's name as the entry writes it. */
export function counterpartName(job: Job, role: string | null | undefined): string {
  if (role === 'MECHANIC') return job.contact?.name || 'the operator';
  if (isDeskRole(role)) return 'the operator and mechanic';
  return job.mechanic?.fullName || 'your mechanic';
}

/** The entry's second line: the last message (with "You: " for the viewer's own), or an invitation. */
export function lastLine(job: Job, role: string | null | undefined, name: string): string {
  const messages = job.messages ?? [];
  const last = messages[messages.length - 1];
  if (!last) return `Message ${name}`;
  const viewerRole = isDeskRole(role) ? 'ADMIN' : role;
  const own = last.pending === true || last.senderRole === viewerRole;
  return own ? `You: ${last.body}` : last.body;
}

/**
 * The job page's way into the conversation: shown when the job carries its messages and the
 * viewer is on it; emphasised while there are unread messages.
 */
export function ConversationEntry({ job, me, nav }: ConversationEntryProps) {
  if (job.messages === undefined || !job.isAssigned) return null;
  const role = me?.user.role ?? job.viewerRole ?? null;
  const staff = isDeskRole(role);
  const name = counterpartName(job, role);
  const unread = job.chatUnread ?? 0;
  return (
    <section class="section" aria-labelledby="chat-entry-title">
      <h2 id="chat-entry-title">Chat</h2>
      <button type="button" class={`chat-entry${unread > 0 ? ' on' : ''}`} onClick={() => nav.open({ kind: 'chat', jobId: job.id })}>
        <Avatar name={staff ? job.tail : name} size={40} />
        <span class="chat-entry-text">
          <span class="chat-entry-name">{staff ? 'Operator and mechanic' : name}</span>
          <span class="chat-entry-last">{lastLine(job, role, name)}</span>
        </span>
        {unread > 0 ? (
          <span class="unread" aria-label={`${unread} new`}>
            {unread}
          </span>
        ) : (
          <Icon name="chat" />
        )}
      </button>
    </section>
  );
}
