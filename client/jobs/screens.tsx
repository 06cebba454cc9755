import type { ScreenProps } from '../core/app/registry';
import { Header } from '../core/ui/Header';
import './jobs.css';
import './chat.css';

/* The job domain's screens, loaded as one chunk. Titled stand-ins until the real screens land. */

export function JobPage({ nav }: ScreenProps<'job'>) {
  return <Header title="Job" onBack={nav.back} />;
}

/** The conversation screen. */
export { ChatScreen as ChatPage } from './chat/ChatScreen';
