import type { ComponentChildren } from 'preact';
import { LogoMark } from '../ui/LogoMark';

/** A way from one signed-out screen to another, with the short question that leads to it. */
export interface SignedOutLink {
  lead?: string;
  label: string;
  onClick: () => void;
}

interface SignedOutPanelProps {
  mark?: boolean;
  eyebrow?: string;
  title?: string;
  lede?: ComponentChildren;
  /** The links under the panel's content, one a line. */
  links?: SignedOutLink[] | undefined;
  children?: ComponentChildren;
}

/** The one layout of every signed-out screen: a single centred panel, its links at the foot. */
export function SignedOutPanel({ mark = false, eyebrow, title, lede, links, children }: SignedOutPanelProps) {
  return (
    <main class="signed-out">
      <div class="signed-out-panel">
        {mark && <LogoMark size={44} />}
        {eyebrow && <p class="eyebrow">{eyebrow}</p>}
        {title && <h1 class="wordmark">{title}</h1>}
        {lede != null && <p class="lede">{lede}</p>}
        {children}
        {links && links.length > 0 && (
          <div class="signed-out-links">
            {links.map(({ lead, label, onClick }) => (
              <p key={label}>
                {lead && <span>{lead}</span>}
                <button type="button" class="link" onClick={onClick}>
                  {label}
                </button>
              </p>
            ))}
          </div>
        )}
      </div>
    </main>
  );
}
