import { useId, useRef, useState } from 'preact/hooks';
import { fieldErrors, isApiError } from '../core/api';
import type { ScreenProps } from '../core/app/registry';
import { AUTOCORRECT_OFF, Field } from '../core/ui/Field';
import { useSubmit, type FormFailure } from '../core/ui/useSubmit';
import { Header } from '../core/ui/Header';
import { ErrorLine } from '../core/ui/StatusLines';
import { postJob } from '../jobs/api';
import { AirportField } from '../jobs/AirportField';
import { URGENCIES } from '../jobs/pieces';
import {
  CERTIFICATIONS,
  ERROR_FIELDS,
  initialForm,
  ISSUE_MAX,
  postingBody,
  postingKeys,
  tickCertification,
  type PostForm,
} from './posting';

const OFFLINE_LINE =
  'No connection, so this has not been posted. Nothing is saved to send later — an Umbra posted late is worse than one posted from another phone now.';

/** What a refused posting shows: the messages the form has places for, and its line. */
export function postingFailure(failure: unknown): FormFailure {
  if (!isApiError(failure)) return { fields: {}, line: 'Something went wrong. It has not been posted.' };
  if (failure.code === 'offline') return { fields: {}, line: OFFLINE_LINE };
  const all = fieldErrors(failure);
  if (Object.keys(all).length === 0) return { fields: {}, line: failure.message };
  const fields: Record<string, string> = {};
  for (const name of ERROR_FIELDS) if (all[name]) fields[name] = all[name];
  return { fields, line: 'Some fields need fixing.' };
}

/** "Post an Umbra": the posting form. Online only; the service validates and the form places its messages. */
export function PostJobPage({ api, me, nav }: ScreenProps<'post'>) {
  const [form, setForm] = useState<PostForm>(() => initialForm(me));
  const { busy: posting, line: formError, fields: errors, submit } = useSubmit(postingFailure);
  const keyFor = useRef(postingKeys(() => api.writeId())).current;
  const airportId = useId();
  const airportNote = useId();
  const textsAvailable = me?.textsAvailable === true;

  const set = <K extends keyof PostForm>(name: K, value: PostForm[K]) => setForm((current) => ({ ...current, [name]: value }));
  const text = (name: keyof PostForm) => (event: { currentTarget: { value: string } }) => set(name, event.currentTarget.value as never);

  // The key follows the content: a press after an answer that never came resends the same posting
  // under the same key, so the service hands back the job of the first press instead of a second.
  const post = async () => {
    const body = postingBody(form, textsAvailable);
    const { id } = await postJob(api, body, keyFor(body));
    nav.land({ kind: 'job', id });
  };

  return (
    <div class="post-job">
      <Header title="Post an Umbra" onBack={nav.back} />
      <form class="stack-lg" onSubmit={(event) => void submit(event, post)} noValidate>
        <Field label="Tail number" error={errors.tailNumber}>
          <input
            type="text"
            placeholder="N172AB"
            autocapitalize="characters"
            {...AUTOCORRECT_OFF}
            spellcheck={false}
            value={form.tailNumber}
            onInput={text('tailNumber')}
          />
        </Field>
        <div class="field">
          <label class="field-label" for={airportId}>
            Airport
          </label>
          <AirportField
            api={api}
            id={airportId}
            value={form.airportCode}
            onChange={(value) => set('airportCode', value)}
            describedBy={errors.airportCode ? airportNote : undefined}
            invalid={Boolean(errors.airportCode)}
          />
          {errors.airportCode && (
            <span id={airportNote} class="field-note error" role="alert">
              {errors.airportCode}
            </span>
          )}
        </div>
        <Field label="Aircraft type" error={errors.aircraftMakeModel}>
          <input type="text" placeholder="Cessna 172S" value={form.aircraftMakeModel} onInput={text('aircraftMakeModel')} />
        </Field>
        <Field label="What's wrong?" error={errors.issueDescription}>
          <textarea
            maxLength={ISSUE_MAX}
            rows={5}
            placeholder="Describe the squawk, symptoms, any troubleshooting done…"
            value={form.issueDescription}
            onInput={text('issueDescription')}
          />
        </Field>
        <fieldset class="stack" aria-describedby={errors.urgency ? 'urgency-error' : undefined}>
          <legend class="field-label">How urgent?</legend>
          {URGENCIES.map((urgency) => (
            <label key={urgency.value} class="choice">
              <input type="radio" name="urgency" checked={form.urgency === urgency.value} onChange={() => set('urgency', urgency.value)} />
              <span>{urgency.label}</span>
              <span class="choice-hint">{urgency.description}</span>
            </label>
          ))}
          {errors.urgency && (
            <span id="urgency-error" class="field-note error" role="alert">
              {errors.urgency}
            </span>
          )}
        </fieldset>
        <fieldset class="stack" aria-describedby={errors.certifications ? 'certs-error' : undefined}>
          <legend class="field-label">Certifications needed</legend>
          <div class="chips">
            {CERTIFICATIONS.map((cert) => (
              <label key={cert.value} class="choice cert">
                <input
                  type="checkbox"
                  checked={form.certifications.includes(cert.value)}
                  onChange={(event) =>
                    set('certifications', tickCertification(form.certifications, cert.value, event.currentTarget.checked))
                  }
                />
                <span>{cert.label}</span>
              </label>
            ))}
          </div>
          {errors.certifications && (
            <span id="certs-error" class="field-note error" role="alert">
              {errors.certifications}
            </span>
          )}
        </fieldset>
        <label class="choice">
          <input type="checkbox" checked={form.requiresIA} onChange={(event) => set('requiresIA', event.currentTarget.checked)} />
          <span>Requires Inspection Authorization (IA)</span>
          <span class="choice-hint">
            Tick for an annual inspection, or a major repair or alteration. Only mechanics holding a current IA will be able to accept it.
          </span>
        </label>
        <fieldset class="stack">
          <legend class="field-label">Who gets the job?</legend>
          <label class="choice">
            <input type="radio" name="matchMode" checked={form.matchMode !== 'CHOOSE'} onChange={() => set('matchMode', 'FIRST')} />
            <span>The first qualified mechanic to accept</span>
            <span class="choice-hint">Fastest. A verified mechanic near you takes it the moment they tap Accept.</span>
          </label>
          <label class="choice">
            <input type="radio" name="matchMode" checked={form.matchMode === 'CHOOSE'} onChange={() => set('matchMode', 'CHOOSE')} />
            <span>Let me choose</span>
            <span class="choice-hint">
              Mechanics answer with when they can be there. You see who, how far and their reviews, and pick one.
            </span>
          </label>
        </fieldset>
        <Field label="Budget (optional, USD)" error={errors.budget} hint="You pay securely by card once a mechanic is matched.">
          <input type="text" inputMode="decimal" placeholder="450" value={form.budget} onInput={text('budget')} />
        </Field>
        <section class="stack" aria-labelledby="reach-head">
          <h2 id="reach-head" class="section-title">
            How the mechanic reaches you
          </h2>
          <p class="section-note">
            Released to the mechanic who accepts this job, and to nobody else. It never appears on the public board.
          </p>
          <Field label="Contact name" error={errors.contactName}>
            <input type="text" autoComplete="name" value={form.contactName} onInput={text('contactName')} />
          </Field>
          <Field label="Contact phone" error={errors.contactPhone}>
            <input type="tel" autoComplete="tel" inputMode="tel" value={form.contactPhone} onInput={text('contactPhone')} />
          </Field>
          {textsAvailable && (
            <label class="choice">
              <input type="checkbox" checked={form.textUpdates} onChange={(event) => set('textUpdates', event.currentTarget.checked)} />
              <span>Text me updates about this job</span>
              <span class="choice-hint">
                Umbra Vazovodo will text this number when a mechanic is matched and as the job moves. Message frequency varies by job. Msg
                &amp; data rates may apply. Reply STOP to opt out, HELP for help. Not required to post a job.
              </span>
            </label>
          )}
          <Field label="Contact email" error={errors.contactEmail}>
            <input type="email" autoComplete="email" inputMode="email" value={form.contactEmail} onInput={text('contactEmail')} />
          </Field>
          <Field label="Operator or company (optional)">
            <input type="text" autoComplete="organization" value={form.operatorName} onInput={text('operatorName')} />
          </Field>
        </section>
        <ErrorLine text={formError} />
        <div>
          <button type="submit" disabled={posting}>
            {posting ? 'Posting…' : 'Post to the board'}
          </button>
        </div>
      </form>
    </div>
  );
}
