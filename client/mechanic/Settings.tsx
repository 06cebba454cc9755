import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { errorSentence } from '../core/api';
import type { AccountSlotProps } from '../core/app/accountSlots';
import { openUrl } from '../core/platform';
import { useNewestRead } from '../core/screen';
import { notifyPrefs, setAvailability, setNotifyPrefs, startIdCheck, startPayoutSetup } from './api';
import { LatestSave } from './latestSave';
import { mechanicStanding, type NotifyPrefs, type NotifyPrefsChange, type QuietHours } from './records';

/* The mechanic's sections of the Account screen: duty, job alerts and "Getting paid". */

// ---------------------------------------------------------------- duty

export function DutySection({ api, me, nav }: AccountSlotProps) {
  const standing = mechanicStanding(me.mechanic);
  const onDuty = standing?.isAvailable === true;
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // One save at a time: the button is busy while it runs, and the stored answer replaces the
  // account's value (on the record as it is when the answer arrives, not as it was when pressed).
  const meRef = useRef(me);
  meRef.current = me;
  const saver = useRef<LatestSave<boolean, { isAvailable: boolean }> | null>(null);
  saver.current ??= new LatestSave<boolean, { isAvailable: boolean }>(async (on) => ({ isAvailable: await setAvailability(api, on) }), {
    show: () => {},
    stored: (value) => {
      const record = meRef.current;
      nav.meChanged({ ...record, mechanic: { ...(record.mechanic ?? {}), isAvailable: value.isAvailable } });
    },
    busy: setBusy,
    failed: (failure) => setError(errorSentence(failure)),
  });

  function toggle() {
    setError(null);
    saver.current!.change(!onDuty);
  }

  return (
    <section class="section" aria-labelledby="acct-duty">
      <h2 id="acct-duty">{onDuty ? 'You are on duty' : 'You are off duty'}</h2>
      <p class="meta">
        {onDuty
          ? 'You are told about jobs near your home base.'
          : 'You are not told about new jobs. Going off duty takes effect immediately.'}
      </p>
      {standing?.verificationStatus !== 'VERIFIED' && (
        <p class="notice">
          Your certificate is still being checked. You can read the board, but you cannot accept work until dispatch has verified it.
        </p>
      )}
      <p class="actions">
        <button type="button" class={onDuty ? 'secondary' : undefined} disabled={busy} onClick={toggle}>
          {busy ? 'Updating…' : onDuty ? 'Go off duty' : 'Go on duty'}
        </button>
      </p>
      {error && (
        <p class="error" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}

// ---------------------------------------------------------------- job alerts

/** The device's IANA time zone. */
export function deviceZone(): string {
  return Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
}

/** An hour on the hour as the device's clock shows it ("10:00 PM", "22:00"). */
export function hourLabel(hour: number): string {
  return new Intl.DateTimeFormat(undefined, { hour: 'numeric', minute: '2-digit' }).format(new Date(2000, 0, 1, hour, 0));
}

const HOURS = Array.from({ length: 24 }, (_, h) => h);

/** What the section shows: the preferences as wanted or stored. */
type Shown = NotifyPrefsChange & { note?: string | null | undefined };

function asChange(prefs: NotifyPrefs): Shown {
  const q = prefs.quietHours;
  return {
    notify: prefs.notify,
    quietHours: q ? { start: q.start, end: q.end, timeZone: q.timeZone ?? '' } : null,
    note: prefs.note,
  };
}

export function JobAlertsSection({ api }: AccountSlotProps) {
  const [shown, setShown] = useState<Shown | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const zone = useMemo(deviceZone, []);
  const saver = useRef<LatestSave<NotifyPrefsChange, NotifyPrefs> | null>(null);
  saver.current ??= new LatestSave<NotifyPrefsChange, NotifyPrefs>((prefs) => setNotifyPrefs(api, prefs), {
    show: (value) => setShown(value),
    stored: (value) => {
      setShown(asChange(value));
      setNote(value.note ?? null);
    },
    failed: (failure, stored) => {
      if (stored) setShown(asChange(stored));
      setError(errorSentence(failure));
    },
  });

  useEffect(() => {
    let live = true;
    notifyPrefs(api).then(
      (prefs) => {
        if (!live) return;
        saver.current!.loaded(prefs);
        setShown(asChange(prefs));
        setNote(prefs.note ?? null);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [api]);

  function change(next: NotifyPrefsChange) {
    setError(null);
    // A set of quiet hours without its zone is read in this device's zone.
    const quietHours: QuietHours | null = next.quietHours && { ...next.quietHours, timeZone: next.quietHours.timeZone || zone };
    saver.current!.change({ notify: next.notify, quietHours });
  }

  if (!shown) {
    return (
      <section class="section" aria-labelledby="acct-alerts">
        <h2 id="acct-alerts">Job alerts</h2>
      </section>
    );
  }
  const quiet = shown.quietHours;
  const setHour = (which: 'start' | 'end', hour: number) =>
    quiet && change({ notify: shown.notify, quietHours: { ...quiet, [which]: hour, timeZone: zone } });
  return (
    <section class="section" aria-labelledby="acct-alerts">
      <h2 id="acct-alerts">Job alerts</h2>
      <div class="stack">
        <label class="check">
          <input
            type="checkbox"
            checked={shown.notify}
            onChange={(e) => change({ notify: e.currentTarget.checked, quietHours: shown.quietHours })}
          />
          <span>Also email me about new jobs</span>
        </label>
        <label class="check">
          <input
            type="checkbox"
            checked={quiet !== null}
            onChange={(e) =>
              change({ notify: shown.notify, quietHours: e.currentTarget.checked ? { start: 22, end: 6, timeZone: zone } : null })
            }
          />
          <span>Quiet hours</span>
        </label>
        {quiet && (
          <div class="quiet-hours">
            <label class="field-box">
              <span class="field-label">From</span>
              <select value={String(quiet.start)} onChange={(e) => setHour('start', Number(e.currentTarget.value))}>
                {HOURS.map((h) => (
                  <option key={h} value={String(h)}>
                    {hourLabel(h)}
                  </option>
                ))}
              </select>
            </label>
            <label class="field-box">
              <span class="field-label">Until</span>
              <select value={String(quiet.end)} onChange={(e) => setHour('end', Number(e.currentTarget.value))}>
                {HOURS.map((h) => (
                  <option key={h} value={String(h)}>
                    {hourLabel(h)}
                  </option>
                ))}
              </select>
            </label>
          </div>
        )}
        {quiet && quiet.timeZone && quiet.timeZone !== zone && (
          <p class="meta">Set in {quiet.timeZone} time. Change either hour to use this device's zone.</p>
        )}
        {note && <p class="meta">{note}</p>}
        {error && (
          <p class="error" role="alert">
            {error}
          </p>
        )}
      </div>
    </section>
  );
}

// ---------------------------------------------------------------- getting paid

export const PAYOUT_LINES: Record<string, string> = {
  ready: 'Payouts are set up. Card payments for your jobs go to your bank account.',
  incomplete: 'Payout setup is not finished. Finish it so card payments for your jobs reach you.',
  not_started: "Set up payouts so operators' card payments reach your bank account.",
};

export const ID_LINES: Record<string, string> = {
  VERIFIED: 'Your ID has been checked.',
  PENDING: 'Your ID check is in progress. You can take jobs once it clears.',
  FAILED: 'Your ID check did not go through. Try again — you need it to take jobs.',
  UNVERIFIED: 'Check your government ID. You need it to take jobs, and operators see that it was checked.',
};

/** The payout state as read: an absent or unknown value (also one an object inherits, such as "constructor") counts as not started. */
export function payoutState(value: unknown): string {
  return typeof value === 'string' && Object.hasOwn(PAYOUT_LINES, value) ? value : 'not_started';
}

/** The ID check as read: an absent or unknown value (also one an object inherits) counts as unverified. */
export function idState(value: unknown): string {
  return typeof value === 'string' && Object.hasOwn(ID_LINES, value) ? value : 'UNVERIFIED';
}

export function GettingPaidSection({ api, me, nav }: AccountSlotProps) {
  const standing = mechanicStanding(me.mechanic);
  const payouts = payoutState(standing?.payouts);
  const id = idState(standing?.idVerification);
  const [running, setRunning] = useState<'payouts' | 'identity' | null>(null);
  const [error, setError] = useState<string | null>(null);

  // Coming back from the browser shows the new states: the account is fetched again on focus, and
  // of overlapping fetches only the newest one's record is handed on.
  const reads = useNewestRead();
  useEffect(() => {
    const onFocus = () => {
      const newest = reads.begin();
      api.me().then(
        (record) => newest() && nav.meChanged(record),
        () => {},
      );
    };
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, [api, nav, reads]);

  async function open(which: 'payouts' | 'identity') {
    setRunning(which);
    setError(null);
    try {
      const url = which === 'payouts' ? await startPayoutSetup(api) : await startIdCheck(api);
      await openUrl(url);
    } catch (failure) {
      setError(errorSentence(failure));
    } finally {
      setRunning(null);
    }
  }

  const label = (which: 'payouts' | 'identity', text: string) => (running === which ? 'Opening…' : text);
  return (
    <section class="section" aria-labelledby="acct-paid">
      <h2 id="acct-paid">Getting paid</h2>
      <div class="stack">
        <p>{PAYOUT_LINES[payouts]}</p>
        {payouts !== 'ready' && (
          <p class="actions">
            <button type="button" disabled={running !== null} onClick={() => void open('payouts')}>
              {label('payouts', payouts === 'incomplete' ? 'Finish payout setup' : 'Set up payouts')}
            </button>
          </p>
        )}
        <p>{ID_LINES[id]}</p>
        {id !== 'VERIFIED' && id !== 'PENDING' && (
          <p class="actions">
            <button type="button" class="secondary" disabled={running !== null} onClick={() => void open('identity')}>
              {label('identity', 'Check my ID')}
            </button>
          </p>
        )}
        {error && (
          <p class="error" role="alert">
            {error}
          </p>
        )}
      </div>
    </section>
  );
}
