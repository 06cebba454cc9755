import { registerJobSlot, type JobSlotProps } from '../slots';
import { loadMap } from '.';

/*
 * The approach view fills the job page's `approach` slot. The page shows the slot only while the
 * mechanic is on the way and both positions are known, so the map chunk loads for no other job.
 */
registerJobSlot('approach', async () => {
  const ApproachView = await loadMap();
  return function JobApproach({ job }: JobSlotProps) {
    if (!job.mechanicPosition || !job.aircraftLocation) return null;
    return (
      <ApproachView
        mechanic={job.mechanicPosition}
        aircraft={job.aircraftLocation}
        airport={job.airport}
        mechanicName={job.mechanic?.fullName ?? 'Your mechanic'}
      />
    );
  };
});
