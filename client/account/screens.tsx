import type { ScreenProps } from '../core/app/registry';
import { Header } from '../core/ui/Header';
import { EarningsSlot, SpendSlot } from '../jobs/books';

/* The account domain's screens, loaded as one chunk. A stand-in until the Account screen lands. */

/** Until the Account screen lands, it offers at least the way out. */
export function AccountPage({ api, me, nav }: ScreenProps<'account'>) {
  async function signOut() {
    // The device is cleared as soon as the request is on its way; the answer is not awaited.
    await api.signOut();
    nav.signedOut();
  }
  return (
    <>
      <Header title="Account" />
      {me && <p class="lede">{me.user.fullName}</p>}
      {me?.user.role === 'MECHANIC' && <EarningsSlot api={api} nav={nav} />}
      {me?.user.role === 'OPERATOR' && <SpendSlot api={api} nav={nav} />}
      <p class="actions" style={{ marginTop: '16px' }}>
        <button type="button" class="secondary" onClick={signOut}>
          Sign out
        </button>
      </p>
    </>
  );
}
