import { useEffect, useState } from 'preact/hooks';
import { isApiError } from '../core/api';
import type { ScreenProps } from '../core/app/registry';
import { formatDateTime } from '../core/format';
import { Header } from '../core/ui/Header';
import { LoadingLine } from '../core/ui/StatusLines';
import { mechanicProfile } from './api';
import type { MechanicProfile } from './records';

/* The public mechanic profile an operator opens from their job. */

/** Five stars for a rating: filled up to the rating (clamped to 0–5 and rounded), empty after. */
export function stars(rating: number): string {
  const filled = Number.isFinite(rating) ? Math.min(5, Math.max(0, Math.round(rating))) : 0;
  return '★'.repeat(filled) + '☆'.repeat(5 - filled);
}

/** "None yet", or "{average} of 5 · {n} review(s)" with the average to one decimal. */
export function reviewsFact(count: number | null | undefined, average: number | null | undefined): string {
  const n = count ?? 0;
  if (n <= 0 || average === null || average === undefined || !Number.isFinite(average)) return 'None yet';
  return `${average.toFixed(1)} of 5 · ${n} review${n > 1 ? 's' : ''}`;
}

/** The one line a failed load shows. */
export function profileFailure(failure: unknown): string {
  if (isApiError(failure) && failure.code === 'offline') return 'No connection. The profile needs one to load.';
  if (isApiError(failure) && failure.code === 'not_found') return 'This profile is not available.';
  return 'The profile could not be loaded.';
}

export function MechanicProfilePage({ api, entry, nav }: ScreenProps<'mechanic'>) {
  const [profile, setProfile] = useState<MechanicProfile | null>(null);
  const [failure, setFailure] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    mechanicProfile(api, entry.id).then(
      (p) => live && setProfile(p),
      (f: unknown) => live && setFailure(profileFailure(f)),
    );
    return () => {
      live = false;
    };
  }, [api, entry.id]);

  const years = profile?.yearsExperience ?? 0;
  const claims = (profile?.claims ?? []).map((c) => c.label).filter((l) => l !== '');
  const reviews = profile?.reviews ?? [];
  return (
    <>
      <Header title={profile?.fullName ?? 'Mechanic'} onBack={nav.back} />
      {failure ? (
        <p class="error" role="alert">
          {failure}
        </p>
      ) : !profile ? (
        <LoadingLine />
      ) : (
        <div class="stack-lg">
          <dl class="facts">
            <dt>Based at</dt>
            <dd>
              {profile.homeBase ?? ''}
              {profile.serviceRadius ? ` · ${profile.serviceRadius}` : ''}
            </dd>
            <dt>Ratings</dt>
            <dd>
              {profile.ratings ?? ''}
              {profile.isIA ? ' · Inspection Authorization' : ''}
            </dd>
            <dt>Now</dt>
            <dd>{profile.isAvailable ? 'Available' : 'Off duty'}</dd>
            <dt>Experience</dt>
            <dd>{years === 1 ? '1 year' : `${years} years`}</dd>
            <dt>Reviews</dt>
            <dd>{reviewsFact(profile.reviewCount, profile.avgRating)}</dd>
          </dl>
          {claims.length > 0 && <p class="meta">{claims.join(' · ')}</p>}
          {profile.certificateVerified === false && (
            <p class="notice">
              Their certificate <em>number</em> is self-reported and has not been independently confirmed. Vazovodo has reviewed and
              approved this account. Ask to see the certificate itself before work begins.
            </p>
          )}
          {reviews.length > 0 && (
            <section class="section" aria-labelledby="recent-reviews">
              <h2 id="recent-reviews">Recent reviews</h2>
              <ul class="review-list">
                {reviews.map((r) => (
                  <li key={String(r.id)}>
                    <p>
                      <span class="review-stars" aria-label={`${Math.min(5, Math.max(0, Math.round(r.rating)))} of 5 stars`}>
                        {stars(r.rating)}
                      </span>
                      {' · '}
                      {formatDateTime(r.at)}
                    </p>
                    {r.comment && <p>{r.comment}</p>}
                  </li>
                ))}
              </ul>
            </section>
          )}
        </div>
      )}
    </>
  );
}
