import { Icon, type IconName } from './Icon';

export interface TabItem<K extends string = string> {
  key: K;
  label: string;
  icon: IconName;
}

interface TabBarProps<K extends string> {
  tabs: readonly TabItem<K>[];
  active: K;
  onSelect: (key: K) => void;
}

/** The strip of sections; the active one is marked as the current page. */
export function TabBar<K extends string>({ tabs, active, onSelect }: TabBarProps<K>) {
  return (
    <nav class="tabbar" aria-label="Sections">
      <ul>
        {tabs.map((tab) => (
          <li key={tab.key}>
            <button type="button" class="tab" aria-current={tab.key === active ? 'page' : undefined} onClick={() => onSelect(tab.key)}>
              <Icon name={tab.icon} size={22} />
              <span>{tab.label}</span>
            </button>
          </li>
        ))}
      </ul>
    </nav>
  );
}
