import { alertNotificationText, type JobAlert } from './alertText';

const base: JobAlert = {
  urgency: 'GROUNDED_NOW',
  airport: 'KTEB',
  miles: 12.5,
  tail: 'N123AB',
  aircraft: 'Citation CJ3',
  at: '2026-12-16T05:00:00Z',
};

describe('alertNotificationText', () => {
  it.each<{ name: string; alert: Partial<JobAlert>; title: string; body: string }>([
    { name: 'grounded, halves round up', alert: {}, title: 'Aircraft grounded at KTEB · 13 mi', body: 'N123AB — Citation CJ3' },
    { name: 'other urgency', alert: { urgency: 'WITHIN_24H' }, title: 'Work at KTEB · 13 mi', body: 'N123AB — Citation CJ3' },
    { name: 'zero miles still shown', alert: { miles: 0 }, title: 'Aircraft grounded at KTEB · 0 mi', body: 'N123AB — Citation CJ3' },
    { name: 'unknown distance', alert: { miles: null }, title: 'Aircraft grounded at KTEB', body: 'N123AB — Citation CJ3' },
    { name: 'distance absent', alert: { miles: undefined }, title: 'Aircraft grounded at KTEB', body: 'N123AB — Citation CJ3' },
    { name: 'just under a half', alert: { miles: 12.49 }, title: 'Aircraft grounded at KTEB · 12 mi', body: 'N123AB — Citation CJ3' },
    {
      name: 'a fraction below one half',
      alert: { miles: 0.4, urgency: 'SCHEDULING_AHEAD' },
      title: 'Work at KTEB · 0 mi',
      body: 'N123AB — Citation CJ3',
    },
    {
      name: "the service's own words",
      alert: { title: 'N9 needs you', body: 'Brakes at KTEB' },
      title: 'N9 needs you',
      body: 'Brakes at KTEB',
    },
    {
      name: 'title with an empty body',
      alert: { title: 'N9 needs you', body: '' },
      title: 'Aircraft grounded at KTEB · 13 mi',
      body: 'N123AB — Citation CJ3',
    },
    {
      name: 'body without a title',
      alert: { title: null, body: 'Brakes at KTEB' },
      title: 'Aircraft grounded at KTEB · 13 mi',
      body: 'N123AB — Citation CJ3',
    },
  ])('$name', ({ alert, title, body }) => {
    expect(alertNotificationText({ ...base, ...alert })).toEqual({ title, body });
  });
});
