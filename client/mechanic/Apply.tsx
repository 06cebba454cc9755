import { useEffect, useId, useRef, useState } from 'preact/hooks';
import { fieldErrors, isApiError, isOffline, SOMETHING_WENT_WRONG, type ApiClient } from '../core/api';
import { SignedOutPanel } from '../core/auth/SignedOutPanel';
import { deviceLabel } from '../core/platform';
import { ErrorLine, Field } from '../core/ui';
import { AirportField } from '../jobs/AirportField';

/* "Join as a mechanic": the application that creates a signed-in mechanic account at once. */

export const APPLY_OFFLINE = 'No connection. Creating an account needs one.';
export const FIX_FIELDS = 'Please fix the highlighted fields.';

/** The application as sent: every field, text as typed. */
export interface Application {
  fullName: string;
  phone: string;
  email: string;
  password: string;
  certificateNumber: string;
  isIA: boolean;
  iaExpiresAt: string;
  ratings: string;
  homeBaseAirport: string;
  serviceRadius: string;
  yearsExperience: string;
  insuranceCarrier: string;
  insurancePolicyNumber: string;
  insuranceExpiresAt: string;
  insuranceNotes: string;
}

export const EMPTY_APPLICATION: Application = {
  fullName: '',
  phone: '',
  email: '',
  password: '',
  certificateNumber: '',
  isIA: false,
  iaExpiresAt: '',
  ratings: '',
  homeBaseAirport: '',
  serviceRadius: '',
  yearsExperience: '',
  insuranceCarrier: '',
  insurancePolicyNumber: '',
  insuranceExpiresAt: '',
  insuranceNotes: '',
};

/** What a refused application shows: sentences under the fields, and the line under the form. */
export function applicationFailure(failure: unknown): { fields: Record<string, string>; line: string | null } {
  if (isOffline(failure)) return { fields: {}, line: APPLY_OFFLINE };
  if (!isApiError(failure)) return { fields: {}, line: SOMETHING_WENT_WRONG };
  if (failure.details === undefined || failure.details === null) return { fields: {}, line: failure.message };
  const fields = fieldErrors(failure);
  return { fields, line: Object.keys(fields).length > 0 ? FIX_FIELDS : null };
}

interface ApplyProps {
  api: ApiClient;
  /** Enters the signed-in client. */
  onDone: () => void;
  /** Back to the sign-in screen. */
  onBack: () => void;
}

export function ApplyPage({ api, onDone, onBack }: ApplyProps) {
  const [form, setForm] = useState<Application>(EMPTY_APPLICATION);
  const [fields, setFields] = useState<Record<string, string>>({});
  const [line, setLine] = useState<string | null>(null);
  const [sending, setSending] = useState(false);
  const [thanked, setThanked] = useState<string | null>(null);
  const first = useRef<HTMLInputElement>(null);
  const airportId = useId();
  const airportNote = useId();

  useEffect(() => first.current?.focus(), []);

  const set = <K extends keyof Application>(key: K, value: Application[K]) => setForm((f) => ({ ...f, [key]: value }));
  const text = (key: keyof Application) => ({
    value: form[key] as string,
    onInput: (e: Event) => set(key, (e.currentTarget as HTMLInputElement).value),
  });

  async function submit(event: Event) {
    event.preventDefault();
    if (sending) return;
    setSending(true);
    setFields({});
    setLine(null);
    try {
      await api.applyAsMechanic({ ...form }, deviceLabel());
      setThanked(form.fullName);
    } catch (failure) {
      const shown = applicationFailure(failure);
      setFields(shown.fields);
      setLine(shown.line);
    } finally {
      setSending(false);
    }
  }

  if (thanked !== null) {
    return (
      <SignedOutPanel title={`Thanks, ${thanked}.`}>
        <p class="lede">
          Vazovodo reviews every profile by hand before it goes live — we'll be in touch by phone or email once you're approved. Have your
          certificate to hand; we may ask to see it.
        </p>
        <button type="button" onClick={onDone}>
          Continue
        </button>
      </SignedOutPanel>
    );
  }

  return (
    <SignedOutPanel
      eyebrow="Mechanics"
      title="Join as a mechanic"
      lede="Sign up to take Umbra jobs. Vazovodo reviews every profile by hand before it goes live."
      links={[{ label: 'Back', onClick: onBack }]}
    >
      <form onSubmit={submit} class="apply-form" noValidate>
        <Field label="Full name" error={fields.fullName}>
          <input ref={first} type="text" autoComplete="name" {...text('fullName')} />
        </Field>
        <Field label="Phone" error={fields.phone}>
          <input type="tel" autoComplete="tel" {...text('phone')} />
        </Field>
        <Field label="Email" error={fields.email}>
          <input type="email" autoComplete="email" {...text('email')} />
        </Field>
        <Field
          label="Password"
          error={fields.password}
          hint="At least 12 characters, including a symbol such as ! ? # or -. This creates your login."
        >
          <input type="password" autoComplete="new-password" {...text('password')} />
        </Field>
        <Field label="A&P certificate number" error={fields.certificateNumber}>
          <input type="text" autoComplete="off" {...text('certificateNumber')} />
        </Field>
        <label class="check">
          <input type="checkbox" checked={form.isIA} onChange={(e) => set('isIA', e.currentTarget.checked)} />
          <span>I also hold an Inspection Authorization (IA)</span>
        </label>
        {form.isIA && (
          <Field
            label="IA expiry date"
            error={fields.iaExpiresAt}
            hint="An Inspection Authorization must be renewed. Until we have a valid expiry date on file, work requiring IA won't be offered to you."
          >
            <input type="date" {...text('iaExpiresAt')} />
          </Field>
        )}
        <Field label="Ratings" error={fields.ratings}>
          <input type="text" placeholder="e.g. Airframe, Powerplant" {...text('ratings')} />
        </Field>
        <div class="field">
          <label class="field-label" for={airportId}>
            Home base airport
          </label>
          <AirportField
            api={api}
            id={airportId}
            value={form.homeBaseAirport}
            onChange={(value) => set('homeBaseAirport', value)}
            describedBy={fields.homeBaseAirport ? airportNote : undefined}
            invalid={Boolean(fields.homeBaseAirport)}
          />
          {fields.homeBaseAirport && (
            <span id={airportNote} class="field-note error" role="alert">
              {fields.homeBaseAirport}
            </span>
          )}
        </div>
        <Field label="How far will you travel for a job?" error={fields.serviceRadius}>
          <input type="text" placeholder="e.g. 100 miles, or list of airports" {...text('serviceRadius')} />
        </Field>
        <Field label="Years of experience" error={fields.yearsExperience}>
          <input type="number" min={0} step={1} inputMode="numeric" {...text('yearsExperience')} />
        </Field>
        <fieldset class="group">
          <legend>Liability insurance (optional)</legend>
          <p class="section-note">Not an FAA requirement. If you give an expiry date, you won't be able to accept work once it passes.</p>
          <Field label="Carrier" error={fields.insuranceCarrier}>
            <input type="text" {...text('insuranceCarrier')} />
          </Field>
          <Field label="Policy number" error={fields.insurancePolicyNumber}>
            <input type="text" {...text('insurancePolicyNumber')} />
          </Field>
          <Field label="Expires" error={fields.insuranceExpiresAt}>
            <input type="date" {...text('insuranceExpiresAt')} />
          </Field>
          <Field label="Notes (optional)" error={fields.insuranceNotes}>
            <textarea rows={2} {...text('insuranceNotes')} />
          </Field>
        </fieldset>
        <ErrorLine text={line} />
        <button type="submit" disabled={sending}>
          {sending ? 'Submitting…' : 'Submit application'}
        </button>
      </form>
    </SignedOutPanel>
  );
}
