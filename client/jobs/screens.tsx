import './jobs.css';
import './chat.css';

/* The job domain's screens, loaded as one chunk. */

export { JobPage } from './JobPage';

/** The conversation screen. */
export { ChatScreen as ChatPage } from './chat/ChatScreen';
