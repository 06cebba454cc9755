import { useCallback, useEffect, useState } from 'preact/hooks';
import { isDeskRole, type Device, type TwoStepState } from '../core/api';
import { accountSlot, type AccountSlot, type AccountSlotProps } from '../core/app/accountSlots';
import type { ScreenProps } from '../core/app/registry';
import { Header } from '../core/ui/Header';
import { CloseAccountSection } from './CloseAccount';
import { DevicesSection } from './Devices';
import { ProfileSection } from './Profile';
import { AboutSection, ConfirmEmailSection, PasswordSection, RunningSection } from './sections';
import { TwoStepSection } from './TwoStep';

/*
 * The Account tab: who is signed in and everything about the account, in one fixed order. The
 * mechanic's sections and the ledgers' summaries are slots other folders fill (core/app/accountSlots).
 */

function Slot({ name, ...props }: { name: AccountSlot } & AccountSlotProps) {
  const Section = accountSlot(name);
  return Section ? <Section {...props} /> : null;
}

export function AccountPage({ api, me, nav }: ScreenProps<'account'>) {
  const [twoStep, setTwoStep] = useState<TwoStepState | null>(null);
  // Recovery codes live only here, for as long as the screen is open.
  const [codes, setCodes] = useState<string[] | null>(null);
  const [devices, setDevices] = useState<Device[] | null>(null);

  const loadDevices = useCallback(async () => {
    try {
      setDevices(await api.devices());
    } catch {
      setDevices(null);
    }
  }, [api]);

  useEffect(() => {
    let live = true;
    api.twoStep().then(
      (state) => live && setTwoStep(state),
      () => {},
    );
    api.devices().then(
      (list) => live && setDevices(list),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [api]);

  const signedOut = () => nav.signedOut();
  const role = me?.user.role ?? null;
  const mechanic = Boolean(me?.mechanic);
  return (
    <div class="account">
      <Header title="Account" />
      {me && (
        <p class="lede meta">
          {me.user.fullName} · {me.user.email}
        </p>
      )}
      {me && me.user.emailConfirmed === false && <ConfirmEmailSection api={api} me={me} />}
      {me && mechanic && <Slot name="duty" api={api} me={me} nav={nav} />}
      {me && mechanic && <Slot name="jobAlerts" api={api} me={me} nav={nav} />}
      {me && <ProfileSection api={api} me={me} nav={nav} />}
      {me && mechanic && <Slot name="gettingPaid" api={api} me={me} nav={nav} />}
      {me && mechanic && <Slot name="earnings" api={api} me={me} nav={nav} />}
      {me && role === 'OPERATOR' && <Slot name="spend" api={api} me={me} nav={nav} />}
      {me && <PasswordSection api={api} me={me} />}
      {me && twoStep && <TwoStepSection api={api} state={twoStep} onState={setTwoStep} codes={codes} onCodes={setCodes} />}
      <DevicesSection api={api} devices={devices} reload={loadDevices} onSignedOut={signedOut} />
      {isDeskRole(role) && <RunningSection nav={nav} />}
      <AboutSection api={api} />
      <CloseAccountSection api={api} onSignedOut={signedOut} />
    </div>
  );
}
