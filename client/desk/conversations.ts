import * as v from 'valibot';
import type { ApiClient } from '../core/api';

/* The job conversations the desk watches, as the service lists them. */

const text = v.string();

export const MonitoredChatSchema = v.looseObject({
  jobId: text,
  tail: text,
  airport: v.optional(text, ''),
  sandbox: v.optional(v.boolean(), false),
  status: text,
  operatorName: v.optional(text, ''),
  mechanicName: v.nullish(text),
  count: v.optional(v.number(), 0),
  last: v.nullish(v.looseObject({ senderRole: text, senderName: v.optional(text, ''), body: v.optional(text, ''), at: text })),
});
export type MonitoredChat = v.InferOutput<typeof MonitoredChatSchema>;

/**
 * The list, whether the service sends it bare or with its limit and whether there are more; the
 * bare form says nothing of more.
 */
export const MonitoredChatsSchema = v.pipe(
  v.union([
    v.array(MonitoredChatSchema),
    v.looseObject({
      conversations: v.array(MonitoredChatSchema),
      limit: v.nullish(v.number()),
      more: v.optional(v.boolean(), false),
    }),
  ]),
  v.transform((answer) => (Array.isArray(answer) ? { conversations: answer, limit: null, more: false } : answer)),
);
export type MonitoredChats = v.InferOutput<typeof MonitoredChatsSchema>;

/** The conversations the desk watches. */
export function monitoredChats(api: ApiClient): Promise<MonitoredChats> {
  return api.request('GET', '/admin/conversations', MonitoredChatsSchema);
}

/** Who wrote the last message: "Vazovodo" for dispatch, else the sender's name. */
export function senderName(last: NonNullable<MonitoredChat['last']>): string {
  return last.senderRole === 'ADMIN' ? 'Vazovodo' : last.senderName;
}

/** "{operator} and {mechanic} · {n} message{s}". */
export function partiesLine(c: MonitoredChat): string {
  return `${c.operatorName} and ${c.mechanicName ?? 'mechanic'} · ${c.count} message${c.count === 1 ? '' : 's'}`;
}
