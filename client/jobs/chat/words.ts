/* The conversation's words that depend on who reads it. */

export const OFFLINE_LOAD = 'No connection. Showing what was here last; new messages will send when you are back.';
export const NO_CHAT = 'There is no conversation until a mechanic is chosen.';
export const LOAD_FAILED = 'The conversation could not be loaded.';
export const QUEUED_NOTICE = 'No connection — this will send when you are back.';
export const SEND_FAILED = 'That did not send. Try again.';
export const CLOSED_TEXT = 'This job is closed. The conversation stays here to read.';
export const STAFF_NOTICE = 'You are reading as dispatch. This is recorded. Both people are told dispatch can read it.';

/** The line shown when there are no messages yet. */
export function emptyText(viewerRole: string): string {
  if (viewerRole === 'MECHANIC') return 'Nothing yet. Ask where the aircraft is parked, or say when you will arrive.';
  if (viewerRole === 'OPERATOR') return 'Nothing yet. Tell them where the aircraft is and who to ask for.';
  return 'Nothing has been said yet.';
}
