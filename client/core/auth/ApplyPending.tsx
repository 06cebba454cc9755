import { SignedOutPanel } from './SignedOutPanel';

interface ApplyPendingProps {
  onBack: () => void;
}

/** The mechanic application's place among the signed-out screens, until the application form is here. */
export function ApplyPending({ onBack }: ApplyPendingProps) {
  return (
    <SignedOutPanel>
      <div class="signed-out-links">
        <p>
          <button type="button" class="link" onClick={onBack}>
            Back to sign in
          </button>
        </p>
      </div>
    </SignedOutPanel>
  );
}
