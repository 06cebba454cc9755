import { chipClass, chipTone, knownAs, verificationWords, type Check, type Tone } from './rosterRecords';

describe('roster chips', () => {
  it.each<{ check: Check; status: string; tone: Tone }>([
    { check: 'verification', status: 'VERIFIED', tone: 'ok' },
    { check: 'verification', status: 'PENDING', tone: 'warn' },
    { check: 'verification', status: 'REJECTED', tone: 'alert' },
    { check: 'verification', status: 'ON_HOLD', tone: 'neutral' },
    { check: 'idCheck', status: 'VERIFIED', tone: 'ok' },
    { check: 'idCheck', status: 'PENDING', tone: 'warn' },
    { check: 'idCheck', status: 'FAILED', tone: 'alert' },
    { check: 'idCheck', status: 'UNVERIFIED', tone: 'neutral' },
    { check: 'faa', status: 'MATCH_AP', tone: 'ok' },
    { check: 'faa', status: 'MATCH_NO_AP', tone: 'warn' },
    { check: 'faa', status: 'MATCH_STALE', tone: 'alert' },
    { check: 'faa', status: 'NO_MATCH', tone: 'neutral' },
    { check: 'faa', status: 'UNAVAILABLE', tone: 'neutral' },
    { check: 'certCheck', status: 'MATCH', tone: 'ok' },
    { check: 'certCheck', status: 'UNAVAILABLE', tone: 'warn' },
    { check: 'certCheck', status: 'MISMATCH', tone: 'alert' },
    { check: 'certCheck', status: 'NOT_FOUND', tone: 'alert' },
    { check: 'certCheck', status: 'NOT_RUN', tone: 'neutral' },
    // Look-alikes and names that objects carry of their own are not known statuses.
    { check: 'certCheck', status: 'match', tone: 'neutral' },
    { check: 'faa', status: 'toString', tone: 'neutral' },
    { check: 'verification', status: '', tone: 'neutral' },
  ])('$check $status is $tone', ({ check, status, tone }) => {
    expect(chipTone(check, status)).toBe(tone);
  });

  it('draws neutral as the plain chip', () => {
    expect(chipClass('neutral')).toBe('desk-chip');
    expect(chipClass('alert')).toBe('desk-chip alert');
  });

  it.each([
    ['PENDING', 'Pending'],
    ['VERIFIED', 'Verified'],
    ['REJECTED', 'Rejected'],
    ['ON_HOLD', 'On_hold'],
  ])('words the decision %s as %s', (status, words) => {
    expect(verificationWords(status)).toBe(words);
  });

  it('announces a decision under the ID name when there is one', () => {
    expect(knownAs({ fullName: 'Lena Fischer', verifiedName: 'Helena Fischer' })).toBe('Helena Fischer');
    expect(knownAs({ fullName: 'Lena Fischer', verifiedName: null })).toBe('Lena Fischer');
  });
});
