import { useRef, useState } from 'preact/hooks';

/** What a refused form shows: messages under its fields and, or instead, one line. */
export interface FormFailure {
  fields: Record<string, string>;
  line: string | null;
}

export interface Submit {
  /** True while the work runs; the submit button is disabled and a second submit is ignored. */
  busy: boolean;
  /** The error line under the form, or null. */
  line: string | null;
  /** Messages under the fields, by the request's field names. */
  fields: Record<string, string>;
  /** The form's submit handler: runs the work once at a time and shows what a failure means. */
  submit: (event: Event, work: () => Promise<void>) => Promise<void>;
}

/**
 * The one submit logic of the forms: busy while the work runs, the line and field errors cleared
 * when it starts, and a failure turned into them by the form's own mapping.
 */
export function useSubmit(failureOf: (failure: unknown) => FormFailure): Submit {
  const [busy, setBusy] = useState(false);
  const [line, setLine] = useState<string | null>(null);
  const [fields, setFields] = useState<Record<string, string>>({});
  const running = useRef(false);

  async function submit(event: Event, work: () => Promise<void>): Promise<void> {
    event.preventDefault();
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setLine(null);
    setFields({});
    try {
      await work();
    } catch (failure) {
      const shown = failureOf(failure);
      setFields(shown.fields);
      setLine(shown.line);
    } finally {
      running.current = false;
      setBusy(false);
    }
  }

  return { busy, line, fields, submit };
}
