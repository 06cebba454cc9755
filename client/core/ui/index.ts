export { Icon, ICON_NAMES, type IconName } from './Icon';
export { LogoMark } from './LogoMark';
export { Avatar, initials } from './Avatar';
export { Header, HomeHeader } from './Header';
export { TabBar, type TabItem } from './TabBar';
export { AUTOCORRECT_OFF, Field } from './Field';
export { EmptyState } from './EmptyState';
export { ErrorLine, LoadingLine } from './StatusLines';
