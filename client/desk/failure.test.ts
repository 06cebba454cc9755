import { ApiError } from '../core/api';
import { actionFailure, deskJobLoadFailure, overviewLoadFailure, sectionLoadFailure } from './failure';

const offline = ApiError.offline();
const signedOut = new ApiError('unauthorized', 'Sign in again.', 401);
const notFound = new ApiError('not_found', 'Not found.', 404);
const conflict = new ApiError('conflict', 'This job is on hold.', 409);
const badAnswer = ApiError.badAnswer(200);
const crash = new TypeError('x is undefined');

describe('desk load failures', () => {
  const signOut = { kind: 'signedOut' };
  const banner = (text: string) => ({ kind: 'banner', text });
  const offlineBanner = banner('No connection. The desk needs one — it is a live picture, not a saved one.');
  const auditDidNotLoad = banner('The audit trail did not load. Come back to it to try again.');

  it.each([
    { name: 'a 401', failure: signedOut, out: signOut },
    { name: 'no connection', failure: offline, out: offlineBanner },
    {
      name: 'not_found',
      failure: notFound,
      out: banner('This account cannot open this page. Vazovodo needs two-step sign-in turned on, under Account.'),
    },
    { name: 'another service error', failure: conflict, out: auditDidNotLoad },
    { name: 'an answer that does not fit', failure: badAnswer, out: auditDidNotLoad },
    { name: 'a thrown non-API error', failure: crash, out: auditDidNotLoad },
  ])('a section words $name', ({ failure, out }) => {
    expect(sectionLoadFailure(failure, 'The audit trail')).toEqual(out);
  });

  it.each([
    { name: 'a 401', failure: signedOut, out: signOut },
    { name: 'no connection', failure: offline, out: offlineBanner },
    {
      name: 'not_found',
      failure: notFound,
      out: banner('This account cannot open the dispatch desk. Vazovodo needs two-step sign-in turned on, under Account.'),
    },
    { name: 'anything else', failure: conflict, out: banner('The desk did not load. Come back to it to try again.') },
  ])('the overview words $name', ({ failure, out }) => {
    expect(overviewLoadFailure(failure)).toEqual(out);
  });

  it.each([
    { name: 'no connection', failure: offline, out: 'No connection. The desk needs one.' },
    { name: 'a service error', failure: notFound, out: 'Not found.' },
    { name: 'a 401 (no sign-out here)', failure: signedOut, out: 'Sign in again.' },
    { name: 'an answer that does not fit', failure: badAnswer, out: 'This job did not load.' },
    { name: 'a thrown non-API error', failure: crash, out: 'This job did not load.' },
  ])('the desk job screen words $name', ({ failure, out }) => {
    expect(deskJobLoadFailure(failure)).toBe(out);
  });
});

describe('desk action failures', () => {
  it.each([
    { name: 'no connection', failure: offline, out: 'No connection. Nothing was changed.' },
    { name: 'a service refusal', failure: conflict, out: 'This job is on hold.' },
    { name: 'an answer that does not fit', failure: badAnswer, out: 'That did not go through. Nothing was changed.' },
    { name: 'the session ended meanwhile', failure: ApiError.sessionEnded(), out: 'That did not go through. Nothing was changed.' },
    { name: 'a thrown non-API error', failure: crash, out: 'That did not go through. Nothing was changed.' },
  ])('$name reads "$out"', ({ failure, out }) => {
    expect(actionFailure(failure)).toBe(out);
  });
});
