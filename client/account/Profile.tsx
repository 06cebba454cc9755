import { useEffect, useId, useRef, useState } from 'preact/hooks';
import { errorSentence, fieldErrors, type AccountRecord, type ApiClient } from '../core/api';
import type { Navigator } from '../core/app/registry';
import { useNewestRead } from '../core/screen';
import { Field } from '../core/ui';
import { AirportField } from '../jobs/AirportField';
import { NEEDS_CONNECTION } from './sections';

/* "Profile": the name, and for mechanics the home base and how far they travel. */

interface ProfileForm {
  fullName: string;
  homeBaseAirport: string;
  serviceRadius: string;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '';
}

/** The form's starting values: from the record, empty where the record has nothing. */
export function profileForm(me: AccountRecord): ProfileForm {
  const mechanic = me.mechanic ?? {};
  return {
    fullName: me.user.fullName,
    homeBaseAirport: text(mechanic.homeBaseAirport),
    serviceRadius: text(mechanic.serviceRadius),
  };
}

export function ProfileSection({ api, me, nav }: { api: ApiClient; me: AccountRecord; nav: Navigator }) {
  const isMechanic = Boolean(me.mechanic);
  const [editing, setEditing] = useState(false);
  const [form, setForm] = useState<ProfileForm>(() => profileForm(me));
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [busy, setBusy] = useState(false);
  // What was saved while the account could not be fetched again: shown until the record catches up.
  const [saved, setSaved] = useState<ProfileForm | null>(null);
  const refreshLater = useRef(false);
  // A save fetches the record itself once written: no focus fetch starts while it runs, and one on
  // its way (asked before the write) is dropped, so it cannot hand on the record from before the save.
  const reads = useNewestRead();
  const saving = useRef(false);
  const airportId = useId();
  const airportNote = useId();

  // A save whose follow-up fetch failed is fetched again when the window next has focus.
  useEffect(() => {
    const onFocus = () => {
      if (!refreshLater.current || saving.current) return;
      const newest = reads.begin();
      api.me().then(
        (record) => {
          if (!newest()) return;
          refreshLater.current = false;
          setSaved(null);
          nav.meChanged(record);
        },
        () => {},
      );
    };
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, [api, nav, reads]);

  function startEditing() {
    setEditing(true);
  }

  async function save(event: Event) {
    event.preventDefault();
    setErrors({});
    setBusy(true);
    saving.current = true;
    reads.drop();
    const fields = isMechanic
      ? { fullName: form.fullName, homeBaseAirport: form.homeBaseAirport, serviceRadius: form.serviceRadius }
      : { fullName: form.fullName };
    try {
      await api.updateProfile(fields);
    } catch (failure) {
      const details = fieldErrors(failure);
      setErrors(Object.keys(details).length > 0 ? details : { fullName: errorSentence(failure, NEEDS_CONNECTION) });
      saving.current = false;
      setBusy(false);
      return;
    }
    // The change is saved; a failed fetch of the record afterwards only delays showing it.
    try {
      const record = await api.me();
      refreshLater.current = false;
      setSaved(null);
      nav.meChanged(record);
    } catch {
      refreshLater.current = true;
      setSaved({ ...form, homeBaseAirport: form.homeBaseAirport.trim().toUpperCase() });
    }
    saving.current = false;
    setBusy(false);
    setEditing(false);
  }

  const shown = saved ?? profileForm(me);
  if (!editing) {
    return (
      <section class="section" aria-labelledby="acct-profile">
        <h2 id="acct-profile">Profile</h2>
        <dl class="facts">
          <dt>Name</dt>
          <dd>{shown.fullName}</dd>
          {isMechanic && (
            <>
              <dt>Home base</dt>
              <dd class="tail">{shown.homeBaseAirport}</dd>
              <dt>Travels</dt>
              <dd>{shown.serviceRadius || '—'}</dd>
            </>
          )}
        </dl>
        <p class="actions" style={{ marginTop: '12px' }}>
          <button type="button" class="secondary" onClick={startEditing}>
            Edit
          </button>
        </p>
      </section>
    );
  }
  return (
    <section class="section" aria-labelledby="acct-profile">
      <h2 id="acct-profile">Profile</h2>
      <form class="stack" onSubmit={(e) => void save(e)} noValidate>
        <Field label="Name" error={errors.fullName}>
          <input
            name="fullName"
            autocomplete="name"
            value={form.fullName}
            onInput={(e) => setForm({ ...form, fullName: e.currentTarget.value })}
          />
        </Field>
        {isMechanic && (
          <>
            <div class="field">
              <label class="field-label" for={airportId}>
                Home base airport
              </label>
              <AirportField
                api={api}
                id={airportId}
                value={form.homeBaseAirport}
                onChange={(value) => setForm({ ...form, homeBaseAirport: value })}
                describedBy={airportNote}
                invalid={Boolean(errors.homeBaseAirport)}
              />
              {errors.homeBaseAirport ? (
                <span id={airportNote} class="field-note error" role="alert">
                  {errors.homeBaseAirport}
                </span>
              ) : (
                <span id={airportNote} class="field-note">
                  Distances on the board are measured from here.
                </span>
              )}
            </div>
            <Field label="How far you travel" error={errors.serviceRadius}>
              <input
                name="serviceRadius"
                placeholder="e.g. 100mi"
                value={form.serviceRadius}
                onInput={(e) => setForm({ ...form, serviceRadius: e.currentTarget.value })}
              />
            </Field>
          </>
        )}
        <p class="actions">
          <button type="submit" disabled={busy}>
            {busy ? 'Saving…' : 'Save'}
          </button>
          <button type="button" class="secondary" disabled={busy} onClick={() => setEditing(false)}>
            Cancel
          </button>
        </p>
      </form>
    </section>
  );
}
