import type { AccountRecord } from '../api';

/** The account's standing, shown above the tabs when the service marks it stale and says why. */
export function StandingBanner({ me }: { me: AccountRecord | null }) {
  const standing = me?.client;
  if (standing?.standing !== 'stale' || !standing.message) return null;
  return (
    <div class="banner-offline standing-banner" role="alert">
      {standing.message}
    </div>
  );
}
