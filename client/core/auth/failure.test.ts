import { ApiError } from '../api';
import { ACCOUNT_OFFLINE_LINE, formFailure } from './failure';

const FIELDS = ['fullName', 'email', 'password'];

describe('formFailure', () => {
  it.each([
    { name: 'no connection', failure: ApiError.offline(new TypeError('x')), fields: {}, line: ACCOUNT_OFFLINE_LINE },
    { name: 'an error without details', failure: new ApiError('rate_limited', 'Slow down.', 429), fields: {}, line: 'Slow down.' },
    {
      name: 'details for a shown field',
      failure: new ApiError('invalid_request', 'Check the form.', 422, { password: 'Add a symbol.' }),
      fields: { password: 'Add a symbol.' },
      line: null,
    },
    {
      name: 'details for fields the form does not show',
      failure: new ApiError('invalid_request', 'This device cannot sign up.', 422, { deviceLabel: 'Too long.' }),
      fields: { deviceLabel: 'Too long.' },
      line: 'This device cannot sign up.',
    },
    {
      name: 'details that are not a field map',
      failure: new ApiError('invalid_request', 'Check the form.', 422, ['x']),
      fields: {},
      line: 'Check the form.',
    },
    { name: 'anything else', failure: new Error('boom'), fields: {}, line: 'Something went wrong.' },
  ])('$name', ({ failure, fields, line }) => {
    expect(formFailure(failure, ACCOUNT_OFFLINE_LINE, FIELDS)).toEqual({ fields, line });
  });

  it('without a list of shown fields, any details silence the line (the reset form words its own)', () => {
    const failure = new ApiError('invalid_request', 'Check the form.', 422, { email: 'Not an address.' });
    expect(formFailure(failure, ACCOUNT_OFFLINE_LINE)).toEqual({ fields: { email: 'Not an address.' }, line: null });
  });
});
