import { cloneElement, isValidElement, toChildArray, type ComponentChildren, type VNode } from 'preact';
import { useId } from 'preact/hooks';

interface FieldProps {
  label: string;
  error?: string | null | undefined;
  hint?: ComponentChildren;
  children: ComponentChildren;
}

/**
 * A labelled control with its error (announced) or else its hint under it. A single control child is
 * tied to the note it carries, so a screen reader reads the rule or the error with the control.
 */
export function Field({ label, error, hint, children }: FieldProps) {
  const noteId = useId();
  const hasNote = Boolean(error) || hint != null;
  const kids = toChildArray(children);
  const only = kids.length === 1 && isValidElement(kids[0]) ? (kids[0] as VNode<Record<string, unknown>>) : null;
  const control = only
    ? cloneElement(only, {
        'aria-describedby': hasNote ? noteId : undefined,
        'aria-invalid': error ? 'true' : undefined,
      })
    : children;
  return (
    <div class="field">
      <label class="field-box">
        <span class="field-label">{label}</span>
        {control}
      </label>
      {error ? (
        <span id={noteId} class="field-note error" role="alert">
          {error}
        </span>
      ) : hint != null ? (
        <span id={noteId} class="field-note">
          {hint}
        </span>
      ) : null}
    </div>
  );
}

/**
 * Spread on an input to switch auto-correction off. Written as an attribute on purpose: Chromium
 * engines have a boolean `autocorrect` property, and setting it to the text "off" turns it on;
 * the attribute "off" reads as off in every engine.
 */
export const AUTOCORRECT_OFF: Record<string, string> = { autoCorrect: 'off' };
