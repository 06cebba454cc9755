import type { ComponentChildren } from 'preact';
import { LogoMark } from '../ui/LogoMark';

interface SignedOutPanelProps {
  mark?: boolean;
  eyebrow?: string;
  title?: string;
  lede?: ComponentChildren;
  children?: ComponentChildren;
}

/** The one layout of every signed-out screen: a single centred panel. */
export function SignedOutPanel({ mark = false, eyebrow, title, lede, children }: SignedOutPanelProps) {
  return (
    <main class="signed-out">
      <div class="signed-out-panel">
        {mark && <LogoMark size={44} />}
        {eyebrow && <p class="eyebrow">{eyebrow}</p>}
        {title && <h1 class="wordmark">{title}</h1>}
        {lede != null && <p class="lede">{lede}</p>}
        {children}
      </div>
    </main>
  );
}
