import { useRef, useState } from 'preact/hooks';
import { errorSentence } from '../api';

/** What a page action's work may yield: a sentence to show, or nothing. */
export type ActionWork = () => Promise<string | void | null | undefined>;

export interface PageActions<K extends string> {
  /** The key of the action that runs; null when none does. While set, every action button is disabled. */
  busy: K | null;
  /** The outcome notice: the sentence of the last action, or its failure. */
  notice: string | null;
  /** Runs an action; a call while another runs is ignored. */
  run: (key: K, work: ActionWork, offlineSentence: string) => Promise<void>;
}

/**
 * Page actions, one at a time: the busy key is set and the notice cleared; the work's sentence
 * becomes the notice; a failure becomes the notice too (the action's own offline sentence, the
 * service's message, or "Something went wrong."); in every case the busy key is cleared and
 * `after` runs (the page fetches its record again).
 */
export function usePageAction<K extends string = string>(after: () => unknown): PageActions<K> {
  const [busy, setBusy] = useState<K | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const running = useRef(false);
  const latestAfter = useRef(after);
  latestAfter.current = after;

  async function run(key: K, work: ActionWork, offlineSentence: string): Promise<void> {
    if (running.current) return;
    running.current = true;
    setBusy(key);
    setNotice(null);
    try {
      const sentence = await work();
      if (typeof sentence === 'string' && sentence !== '') setNotice(sentence);
    } catch (failure) {
      setNotice(errorSentence(failure, offlineSentence));
    } finally {
      running.current = false;
      setBusy(null);
      void latestAfter.current();
    }
  }

  return { busy, notice, run };
}
