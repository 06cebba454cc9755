import { SignedOutPanel } from './SignedOutPanel';

interface ApplyPendingProps {
  onBack: () => void;
}

/** The mechanic application's place among the signed-out screens, until the application form is here. */
export function ApplyPending({ onBack }: ApplyPendingProps) {
  return <SignedOutPanel links={[{ label: 'Back to sign in', onClick: onBack }]} />;
}
