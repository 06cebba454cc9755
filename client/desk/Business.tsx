import { useEffect, useState } from 'preact/hooks';
import type { ScreenProps } from '../core/app/registry';
import { businessFigures, figureGroups, leakage, noActivity, type BusinessFigures, type Figure, type FigureGroup } from './business';
import { sectionLoadFailure } from './failure';
import { LoadBanner } from './pieces';

/*
 * The owner's business figures: liquidity, money, marketplace and quality for the recent window,
 * each compared with the window before. Loaded once per visit.
 */
export function BusinessSection({ api, nav }: Pick<ScreenProps, 'api' | 'nav'>) {
  const [figures, setFigures] = useState<BusinessFigures | null>(null);
  const [failure, setFailure] = useState<string | null>(null);

  useEffect(() => {
    let current = true;
    businessFigures(api).then(
      (answer) => current && setFigures(answer),
      (error: unknown) => {
        if (!current) return;
        const outcome = sectionLoadFailure(error, 'The business figures');
        if (outcome.kind === 'signedOut') nav.signedOut();
        else setFailure(outcome.text);
      },
    );
    return () => {
      current = false;
    };
  }, [api, nav]);

  return (
    <div class="stack-lg">
      <LoadBanner text={failure} />
      {figures === null ? failure === null && <p class="lede">Loading the figures…</p> : <Figures m={figures} />}
    </div>
  );
}

function Figures({ m }: { m: BusinessFigures }) {
  const groups = figureGroups(m);
  const leaked = leakage(m);
  const { closedOutWithoutCost, closedOutTotal } = m.now.quality;
  const group = (key: FigureGroup['key']) => <Group group={groups.find((g) => g.key === key)!} />;
  return (
    <>
      <p class="lede">
        Last {m.windowDays} days, compared with the {m.windowDays} before. Owner-only — dispatchers do not see this page.
      </p>
      {noActivity(m) && (
        <p class="desk-callout">
          No activity in this window yet, so the figures below are zero rather than bad. The two worth watching first are{' '}
          <strong>fill rate</strong> and <strong>median time to accept</strong> — everything else is downstream of whether a grounded
          aircraft actually gets a mechanic.
        </p>
      )}
      {group('liquidity')}
      {group('money')}
      {leaked && (
        <p class="desk-warning">
          <strong>{leaked.leakage} of work was done here but settled elsewhere</strong> — mechanics recorded {leaked.recordedWork} of work
          while {leaked.gmv} went through the platform. The marketplace earned nothing on the difference. A little is normal; a rising share
          means people are matching here and paying off-platform, which is the failure mode that kills marketplaces.
        </p>
      )}
      {group('marketplace')}
      {group('quality')}
      {closedOutWithoutCost > 0 && (
        <p class="desk-callout">
          <strong>
            {closedOutWithoutCost} of {closedOutTotal} closed-out jobs have no cost recorded.
          </strong>{' '}
          Those are invisible to revenue <em>and</em> to the rate data behind the estimates operators see before posting. Worth chasing the
          mechanics concerned to file a correction.
        </p>
      )}
      <p class="meta">
        Figures come from completion summaries and Stripe payment status. GMV counts only money that moved through the platform.
      </p>
    </>
  );
}

function Group({ group }: { group: FigureGroup }) {
  const id = `biz-${group.key}`;
  return (
    <section class="stack" aria-labelledby={id}>
      <div>
        <h2 id={id} class="desk-heading">
          {group.title}
        </h2>
        <p class="meta">{group.note}</p>
      </div>
      <dl class="biz-stats">
        {group.figures.map((f) => (
          <FigureTile key={f.label} figure={f} />
        ))}
      </dl>
    </section>
  );
}

function FigureTile({ figure }: { figure: Figure }) {
  const c = figure.comparison;
  return (
    <div class={figure.style ? `biz-stat ${figure.style}` : 'biz-stat'}>
      <dt class="biz-stat-label">{figure.label}</dt>
      <dd class="biz-stat-value">{figure.value}</dd>
      {figure.beneath && <dd class="biz-stat-line">{figure.beneath}</dd>}
      {c && (
        <dd class={`biz-delta delta-${c.tone}`}>
          {c.text}
          {c.tone !== 'neutral' && <span class="sr-only">{c.tone === 'good' ? ' (good)' : ' (bad)'}</span>}
        </dd>
      )}
    </div>
  );
}
