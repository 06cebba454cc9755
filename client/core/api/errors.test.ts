import { ApiError, errorSentence, fieldErrors, outcomeOf } from './errors';

describe('ApiError', () => {
  it('keeps its fields in order, names itself and leaves details out when the service gave none', () => {
    const error = new ApiError('conflict', 'Someone else took this job.', 409);
    expect(Object.keys(error)).toEqual(['code', 'message', 'status']);
    expect(error.name).toBe('ApiError');
    expect('details' in error).toBe(false);
    expect(error).toBeInstanceOf(Error);
    const withDetails = new ApiError('validation', 'Check the form.', 400, { email: 'Required.' });
    expect(Object.keys(withDetails)).toEqual(['code', 'message', 'status', 'details']);
  });

  it('keeps the transport failure as the cause of an offline error', () => {
    const cause = new TypeError('Failed to fetch');
    const error = ApiError.offline(cause);
    expect([error.code, error.message, error.status, error.cause]).toEqual(['offline', 'No connection.', 0, cause]);
  });

  it.each([
    { name: 'offline', code: 'offline', status: 0, retryable: true },
    { name: 'rate limited', code: 'rate_limited', status: 429, retryable: true },
    { name: '500', code: 'internal', status: 500, retryable: true },
    { name: '503 with any code', code: 'maintenance', status: 503, retryable: true },
    { name: '499', code: 'client_closed', status: 499, retryable: false },
    { name: 'validation', code: 'validation', status: 400, retryable: false },
    { name: '401', code: 'unauthorized', status: 401, retryable: false },
  ])('is retryable or not: $name', ({ code, status, retryable }) => {
    expect(new ApiError(code, 'x', status).retryable).toBe(retryable);
  });
});

describe('failure wording', () => {
  const offline = ApiError.offline();
  const signedOut = new ApiError('unauthorized', 'Please sign in again.', 401);
  const refused = new ApiError('forbidden', 'Only the operator can do that.', 403);
  // An offline error that somehow carries 401 is still offline: offline is tested first.
  const offline401 = new ApiError('offline', 'No connection.', 401);

  it.each([
    { name: 'offline', input: offline as unknown, outcome: { kind: 'offline' }, sentence: 'No connection. This needs one.' },
    { name: 'offline before 401', input: offline401, outcome: { kind: 'offline' }, sentence: 'No connection. This needs one.' },
    { name: '401', input: signedOut, outcome: { kind: 'signedOut' }, sentence: 'Please sign in again.' },
    {
      name: 'other ApiError',
      input: refused,
      outcome: { kind: 'error', message: 'Only the operator can do that.' },
      sentence: 'Only the operator can do that.',
    },
    {
      name: 'plain Error',
      input: new Error('boom'),
      outcome: { kind: 'error', message: 'Something went wrong.' },
      sentence: 'Something went wrong.',
    },
    {
      name: 'a thrown text',
      input: 'nope',
      outcome: { kind: 'error', message: 'Something went wrong.' },
      sentence: 'Something went wrong.',
    },
    { name: 'nothing', input: undefined, outcome: { kind: 'error', message: 'Something went wrong.' }, sentence: 'Something went wrong.' },
  ])('$name', ({ input, outcome, sentence }) => {
    expect(outcomeOf(input)).toEqual(outcome);
    expect(errorSentence(input)).toBe(sentence);
  });

  it("uses the screen's own offline sentence", () => {
    expect(errorSentence(offline, 'No connection. Your jobs need one.')).toBe('No connection. Your jobs need one.');
    expect(errorSentence(refused, 'No connection. Your jobs need one.')).toBe('Only the operator can do that.');
  });
});

describe('fieldErrors', () => {
  it.each([
    {
      name: 'a field map',
      details: { email: 'Enter an email.', password: 'Too short.' },
      out: { email: 'Enter an email.', password: 'Too short.' },
    },
    {
      name: 'non-text and blank messages left out',
      details: { email: 'Enter an email.', n: 3, blank: '  ', nested: { a: 'b' } },
      out: { email: 'Enter an email.' },
    },
    { name: 'no details', details: undefined, out: {} },
    { name: 'details as text', details: 'bad', out: {} },
    { name: 'details as array', details: ['bad'], out: {} },
    { name: 'null details', details: null, out: {} },
  ])('$name', ({ details, out }) => {
    expect(fieldErrors(new ApiError('validation', 'Check the form.', 400, details))).toEqual(out);
  });

  it('gives nothing for failures that are not ApiErrors', () => {
    expect(fieldErrors(new Error('x'))).toEqual({});
  });
});
