import type { ApiClient } from '../../core/api';
import { IncidentListSchema, IncidentSchema, PhotoListSchema, type Incident, type Photo } from './records';
import * as v from 'valibot';

/*
 * The photo and report operations. None is cached or queued: each succeeds or fails in front of
 * the person. The upload's three steps are the job domain's `addPhoto`.
 */
export { addPhoto } from '../api';

/** The job's photos. */
export function listPhotos(api: ApiClient, jobId: string): Promise<Photo[]> {
  return api.request('GET', `/jobs/${jobId}/photos`, PhotoListSchema);
}

/** The viewer's reports on the job. */
export function listIncidents(api: ApiClient, jobId: string): Promise<Incident[]> {
  return api.request('GET', `/jobs/${jobId}/incidents`, IncidentListSchema);
}

/** Files a report; the description is sent trimmed. */
export function fileIncident(api: ApiClient, jobId: string, category: string, description: string): Promise<Incident | null | undefined> {
  return api.request('POST', `/jobs/${jobId}/incidents`, v.nullish(IncidentSchema), {
    body: { category, description: description.trim() },
  });
}
