import { registerScreens } from '../core/app/registry';
import './chat/register';
import './map/register';

// The job domain's screen kinds and their parameters.
declare module '../core/app/registry' {
  interface ScreenParams {
    /** The job page. */
    job: { id: string };
    /** The job conversation. */
    chat: { jobId: string };
  }
}

/** The domain's screens module: one chunk, fetched the first time one of its screens shows. */
const screens = () => import('./screens');

registerScreens(
  { kind: 'job', frame: 'roomy', key: (e) => `job:${e.id}`, load: () => screens().then((m) => m.JobPage) },
  { kind: 'chat', frame: 'roomy', key: (e) => `chat:${e.jobId}`, load: () => screens().then((m) => m.ChatPage) },
);
