import type { AccountRecord } from '../core/api';
import { fail, ok, setupApi, type SeenRequest } from '../core/api/testing';
import type { Navigator } from '../core/app/registry';
import type { Job } from './records';

/* Test helpers of the job folder: a job, a routed stub service and a navigator that records. */

/** A full job record as the operator who posted it reads it. */
export function makeJob(fields: Partial<Job> = {}): Job {
  return {
    id: 'j1',
    tail: 'N512AB',
    status: 'SUBMITTED',
    urgency: 'GROUNDED_NOW',
    matchMode: 'FIRST',
    airport: 'KAPA',
    airportName: 'Centennial',
    aircraft: 'King Air 350',
    issue: 'Left main gear tyre is flat.',
    postedAt: '2026-03-01T11:30:00Z',
    viewerRole: 'OPERATOR',
    certs: 'Airframe',
    budgetCents: 45000,
    paymentStatus: 'UNPAID',
    timeline: [],
    ...fields,
  };
}

/** An answer to one request: the envelope's data, or a failure. */
export type Route = (request: SeenRequest) => Response | Promise<Response>;

/** One route per "METHOD /path" (path after the base, query included); anything else fails the test loudly. */
export function routedApi(routes: Record<string, unknown>, setup: { token?: string } = {}) {
  const router: Route = (request) => {
    const path = request.url.replace(/^https?:\/\/[^/]+\/api\/v1/, '');
    const route = routes[`${request.method} ${path}`];
    if (route === undefined) return fail(404, 'not_found', `No route for ${request.method} ${path}`);
    return typeof route === 'function' ? (route as Route)(request) : ok(route);
  };
  return setupApi({
    token: setup.token ?? 'tok',
    answers: Array.from({ length: 500 }, () => router),
  });
}

/** The account record of a role. */
export function account(role: 'OPERATOR' | 'MECHANIC' | 'ADMIN', fullName = 'Dana Reyes'): AccountRecord {
  return { user: { role, fullName, email: 'dana@example.test' } };
}

/** A navigator whose actions are spies. */
export function spyNav(): Navigator {
  return {
    back: vi.fn(),
    open: vi.fn(),
    tab: vi.fn(),
    land: vi.fn(),
    home: vi.fn(),
    signedOut: vi.fn(),
    meChanged: vi.fn(),
  };
}
