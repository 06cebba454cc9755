import type { ComponentChildren } from 'preact';
import { LogoMark } from './LogoMark';

interface HeaderProps {
  title: ComponentChildren;
  onBack?: () => void;
  backLabel?: string;
  right?: ComponentChildren;
}

/** A screen's header: the optional back link above a bar with the title and an optional right-hand part. */
export function Header({ title, onBack, backLabel = 'Back', right }: HeaderProps) {
  return (
    <header class="header">
      {onBack && (
        <button type="button" class="back" onClick={onBack}>
          {'← '}
          {backLabel}
        </button>
      )}
      <div class="header-bar">
        <h1 class="header-title">{title}</h1>
        {right != null && <div class="header-right">{right}</div>}
      </div>
    </header>
  );
}

interface HomeHeaderProps {
  title: ComponentChildren;
  right?: ComponentChildren;
}

/** The header of a home screen: the mark beside the title, with an optional right-hand part. */
export function HomeHeader({ title, right }: HomeHeaderProps) {
  return (
    <header class="home-header">
      <LogoMark size={32} />
      <h1 class="wordmark">{title}</h1>
      {right != null && <div class="header-right">{right}</div>}
    </header>
  );
}
