import { registerJobSlot } from '../slots';
// The job page's photos and reports register with the conversation: one line in the job domain's registration.
import '../photos/register';

// The conversation's way in from the job page; its code loads with the slot.
registerJobSlot('conversationEntry', () => import('./ConversationEntry').then((m) => m.ConversationEntry));
