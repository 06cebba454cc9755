import type { ComponentChildren } from 'preact';
import { Icon, type IconName } from './Icon';

interface EmptyStateProps {
  icon: IconName;
  title: string;
  children?: ComponentChildren;
}

/** What a list shows when it has nothing: an icon in a badge, a title and free content. */
export function EmptyState({ icon, title, children }: EmptyStateProps) {
  return (
    <div class="empty-state">
      <span class="empty-state-badge">
        <Icon name={icon} size={28} />
      </span>
      <h2 class="empty-state-title">{title}</h2>
      {children != null && <div class="empty-state-body">{children}</div>}
    </div>
  );
}
