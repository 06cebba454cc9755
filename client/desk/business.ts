import * as v from 'valibot';
import type { ApiClient } from '../core/api';
import { plural } from '../jobs/books/words';
import {
  comparison,
  formatCount,
  formatMaybeMoney,
  formatMinutes,
  formatPercent,
  formatRating,
  type Better,
  type Comparison,
} from './figures';

/*
 * The owner's business figures: the record as the service sends it, the operation, and the
 * figures laid out in their four groups with their words, each compared with the window before.
 */

const whole = v.number();
const maybe = v.nullish(v.number());
/** A figure the service may leave out: read as zero. */
const countOrZero = v.optional(v.number(), 0);

export const BusinessFiguresSchema = v.looseObject({
  windowDays: whole,
  feePct: v.number(),
  now: v.looseObject({
    liquidity: v.looseObject({
      posted: whole,
      accepted: countOrZero,
      fillRatePct: maybe,
      medianTimeToAcceptMins: maybe,
      openNow: countOrZero,
      oldestOpenHours: maybe,
    }),
    money: v.looseObject({
      gmvCents: maybe,
      paidJobs: countOrZero,
      platformFeeCents: maybe,
      takeRatePct: maybe,
      avgOrderValueCents: maybe,
      leakageCents: countOrZero,
      recordedWorkCents: maybe,
    }),
    marketplace: v.looseObject({
      repeatRatePct: maybe,
      repeatOperators: countOrZero,
      operatorsWhoPosted: countOrZero,
      operators: countOrZero,
      mechanicsVerified: countOrZero,
      mechanics: countOrZero,
      mechanicsActive: countOrZero,
    }),
    quality: v.looseObject({
      cancelledPct: maybe,
      refundedPct: maybe,
      avgRating: maybe,
      reviews: countOrZero,
      frozenJobs: countOrZero,
      suspendedMechanics: countOrZero,
      closedOutWithoutCost: countOrZero,
      closedOutTotal: countOrZero,
    }),
  }),
  // Each compared figure's change in percent, or null against an empty previous window.
  change: v.optional(v.record(v.string(), v.nullish(v.number())), {}),
});
export type BusinessFigures = v.InferOutput<typeof BusinessFiguresSchema>;

/** The owner's business figures; anyone else is answered `not_found`. */
export function businessFigures(api: ApiClient): Promise<BusinessFigures> {
  return api.request('GET', '/admin/metrics', BusinessFiguresSchema);
}

/** One figure of a group as drawn. */
export interface Figure {
  label: string;
  value: string;
  beneath?: string;
  comparison?: Comparison | null;
  style?: 'alert' | 'highlight';
}

export interface FigureGroup {
  key: 'liquidity' | 'money' | 'marketplace' | 'quality';
  title: string;
  note: string;
  figures: Figure[];
}

/** An hour count past which the oldest open job turns "Open right now" to alert. */
const OLDEST_OPEN_ALERT_HOURS = 24;

/** The four groups of figures, worded; changes read by the way each figure should move. */
export function figureGroups(m: BusinessFigures): FigureGroup[] {
  const { liquidity: l, money, marketplace: mk, quality: q } = m.now;
  const compared = (field: string, better: Better = 'higher') => comparison(m.change[field], better);
  const onHold = q.frozenJobs + q.suspendedMechanics;
  return [
    {
      key: 'liquidity',
      title: 'Liquidity',
      note: 'Whether a grounded aircraft actually gets a mechanic. The product, before it is a business.',
      figures: [
        {
          label: 'Fill rate',
          value: formatPercent(l.fillRatePct),
          beneath: `${formatCount(l.accepted)} of ${formatCount(l.posted)} posted`,
          comparison: compared('fillRatePct'),
        },
        {
          label: 'Median time to accept',
          value: formatMinutes(l.medianTimeToAcceptMins),
          beneath: 'posted → mechanic accepted',
          comparison: compared('medianTimeToAcceptMins', 'lower'),
        },
        {
          label: 'Open right now',
          value: formatCount(l.openNow),
          beneath:
            l.oldestOpenHours === null || l.oldestOpenHours === undefined
              ? 'nothing waiting'
              : `oldest waiting ${Math.round(l.oldestOpenHours)}h`,
          style: (l.oldestOpenHours ?? 0) > OLDEST_OPEN_ALERT_HOURS ? 'alert' : undefined,
        },
        { label: 'Jobs posted', value: formatCount(l.posted), comparison: compared('posted') },
      ],
    },
    {
      key: 'money',
      title: 'Money',
      note: 'GMV is what customers paid. Revenue is what the business kept.',
      figures: [
        {
          label: 'GMV',
          value: formatMaybeMoney(money.gmvCents),
          beneath: `${formatCount(money.paidJobs)} paid job${plural(money.paidJobs).s}`,
          comparison: compared('gmvCents'),
        },
        {
          label: 'Platform revenue',
          value: formatMaybeMoney(money.platformFeeCents),
          beneath: `nominal fee ${formatPercent(m.feePct)}`,
          comparison: compared('platformFeeCents'),
        },
        {
          label: 'Effective take rate',
          value: formatPercent(money.takeRatePct),
          beneath: 'against all work done here',
          comparison: compared('takeRatePct'),
        },
        { label: 'Average order', value: formatMaybeMoney(money.avgOrderValueCents), comparison: compared('avgOrderValueCents') },
      ],
    },
    {
      key: 'marketplace',
      title: 'Marketplace',
      note: 'Supply, demand, and whether anyone comes back.',
      figures: [
        {
          label: 'Repeat operators',
          value: formatPercent(mk.repeatRatePct),
          beneath: `${formatCount(mk.repeatOperators)} of ${formatCount(mk.operatorsWhoPosted)} posted twice`,
          style: 'highlight',
        },
        { label: 'Operators', value: formatCount(mk.operators), beneath: `${formatCount(mk.operatorsWhoPosted)} have posted` },
        { label: 'Verified mechanics', value: formatCount(mk.mechanicsVerified), beneath: `of ${formatCount(mk.mechanics)} signed up` },
        {
          label: 'Active mechanics',
          value: formatCount(mk.mechanicsActive),
          beneath: 'accepted a job this window',
          comparison: compared('mechanicsActive'),
        },
      ],
    },
    {
      key: 'quality',
      title: 'Quality and risk',
      note: 'What would make someone not come back.',
      figures: [
        { label: 'Cancelled', value: formatPercent(q.cancelledPct), comparison: compared('cancelledPct', 'lower') },
        { label: 'Refunded', value: formatPercent(q.refundedPct), comparison: compared('refundedPct', 'lower') },
        { label: 'Average rating', value: formatRating(q.avgRating), beneath: `${formatCount(q.reviews)} review${plural(q.reviews).s}` },
        {
          label: 'On hold',
          value: formatCount(onHold),
          beneath: `${formatCount(q.frozenJobs)} job${plural(q.frozenJobs).s}, ${formatCount(q.suspendedMechanics)} mechanic${plural(q.suspendedMechanics).s}`,
          style: onHold > 0 ? 'alert' : undefined,
        },
      ],
    },
  ];
}

/** Nothing posted and nothing paid in the window: the figures are zero rather than bad. */
export function noActivity(m: BusinessFigures): boolean {
  return m.now.liquidity.posted === 0 && m.now.money.paidJobs === 0;
}

/** The leakage callout's figures, or null when nothing was settled elsewhere. */
export function leakage(m: BusinessFigures): { leakage: string; recordedWork: string; gmv: string } | null {
  const money = m.now.money;
  if (money.leakageCents <= 0) return null;
  return {
    leakage: formatMaybeMoney(money.leakageCents),
    recordedWork: formatMaybeMoney(money.recordedWorkCents),
    gmv: formatMaybeMoney(money.gmvCents),
  };
}
