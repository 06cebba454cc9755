import type { JobSlotProps } from '../slots';
import { IncidentSection } from './IncidentSection';
import { PhotosSection } from './PhotosSection';

const MECHANIC_NOTE = 'What you found, and what you did about it. The operator sees these.';
const OPERATOR_NOTE = 'Show the mechanic what you are looking at — the part, the panel, the leak.';

/** The photos section as the job page shows it. */
export function PhotosSlot({ api, job }: JobSlotProps) {
  const note = job.viewerRole === 'MECHANIC' ? MECHANIC_NOTE : OPERATOR_NOTE;
  return <PhotosSection api={api} jobId={job.id} canAdd={job.canAddPhotos === true} note={note} />;
}

/** The incident reports as the job page shows them. */
export function IncidentsSlot({ api, job }: JobSlotProps) {
  return <IncidentSection api={api} jobId={job.id} />;
}
