import type { ScreenProps } from '../core/app/registry';
import { Header } from '../core/ui/Header';
import './jobs.css';
import './chat.css';

/* The job domain's screens, loaded as one chunk. */

export { JobPage } from './JobPage';

/** The conversation screen. */
export { ChatScreen as ChatPage } from './chat/ChatScreen';
