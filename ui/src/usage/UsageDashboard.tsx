import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { ViewBackdrop } from '../search/ViewBackdrop';
import { useAppStore } from '../store';
import { EVERYWHERE, unansweredText, type Where } from '../store/gather';
import { useRefreshedScan } from '../store/refreshedScan';
import { AgentFilter, type AgentChoice } from './AgentFilter';
import { DailySpendChart, ModelsDonut, TopProjectsChart } from './charts';
import { formatCost } from './format';
import { MachineFilter } from './MachineFilter';
import { accentColor, deriveDashboard, isUsageReport, mergeReports, tokensSent, type UsageReport } from './report';
import { StatTile } from './StatTile';
import './usage.css';

function Section({ title, note, children }: { title: string; note: string; children: ReactNode }) {
  return (
    <section className="usage-section">
      <header>
        <h3>{title}</h3>
        <span>{note}</span>
      </header>
      {children}
    </section>
  );
}

function Skeleton() {
  return (
    <div className="usage-body" aria-busy>
      <div className="usage-tiles">
        <div className="shimmer tile-skeleton" />
        <div className="shimmer tile-skeleton" />
        <div className="shimmer tile-skeleton" />
      </div>
      <div className="shimmer" style={{ height: 180 }} />
      <div className="usage-columns">
        <div className="shimmer" style={{ height: 140 }} />
        <div className="shimmer" style={{ height: 140 }} />
      </div>
    </div>
  );
}

function Report({ report, accent, notices }: { report: UsageReport; accent: string; notices: ReactNode }) {
  const d = useMemo(() => deriveDashboard(report), [report]);
  const { total } = report;
  return (
    <div className="usage-body">
      {notices}
      <div className="usage-tiles">
        <StatTile label="Today" sums={d.today} accent={accent} spark={d.todaySpark} />
        <StatTile label="Last 7 days" sums={d.week} accent={accent} delta={d.weekDelta} spark={d.weekSpark} />
        <StatTile
          label="All time"
          sums={{ cost: total.cost_usd, input: tokensSent(total), output: total.output_tokens, messages: total.messages }}
          accent={accent}
        />
      </div>
      {d.agents.length > 0 ? (
        <div className="usage-agents">
          {d.agents.map((a) => (
            <span key={a.name}>
              {a.name} <b>{formatCost(a.cost)}</b> · {a.messages} msg
            </span>
          ))}
        </div>
      ) : null}
      {total.unpriced_messages ? (
        <div className="usage-note">
          {total.unpriced_messages} {total.unpriced_messages === 1 ? 'response' : 'responses'} of models without a known
          price: counted in tokens, not in cost.
        </div>
      ) : null}
      <Section title="Daily spend" note="last 30 days">
        <DailySpendChart points={d.daily30} accent={accent} />
      </Section>
      <div className="usage-columns">
        <Section title="Top projects" note="by cost">
          {d.topProjects.length > 0 ? (
            <TopProjectsChart projects={d.topProjects} accent={accent} />
          ) : (
            <div className="usage-empty">no data yet</div>
          )}
        </Section>
        <Section title="Models" note="cost split">
          {d.models.length > 0 ? <ModelsDonut models={d.models} /> : <div className="usage-empty">no data yet</div>}
        </Section>
      </div>
    </div>
  );
}

/** One agent's report or both agents', of one machine or all (both agents' of all is kept for the next opening). */
function ScopedReport({
  agent,
  where,
  accent,
  onRefreshing,
}: {
  agent: AgentChoice;
  where: Where;
  accent: string;
  onRefreshing(on: boolean): void;
}) {
  const kept = agent === 'all' && where === EVERYWHERE;
  const { value: report, unanswered, refreshing } = useRefreshedScan<UsageReport, UsageReport | null>(
    'compute_usage_stats',
    where,
    mergeReports,
    () => {
      const cached = kept ? useAppStore.getState().cachedUsage : null;
      return isUsageReport(cached) ? cached : null;
    },
    (answer) => {
      if (kept && answer) useAppStore.getState().setCachedUsage(answer);
    },
    agent === 'all' ? {} : { agent },
  );
  const showing = report !== null;
  useEffect(() => onRefreshing(refreshing && showing), [onRefreshing, refreshing, showing]);
  const notices = unansweredText(unanswered).map((text) => (
    <div key={text} className="usage-unanswered" title={text}>
      {text}
    </div>
  ));
  if (report) return <Report report={report} accent={accent} notices={notices} />;
  // Every source asked failed: say why instead of loading for ever.
  return !refreshing && notices.length > 0 ? <div className="usage-body">{notices}</div> : <Skeleton />;
}

/** What Claude Code and Codex have cost: today, this week, all time, by day, project and model. */
export function UsageDashboard({ onClose }: { onClose(): void }) {
  const accent = accentColor(useAppStore((s) => s.settings.accent));
  const [agent, setAgent] = useState<AgentChoice>('all');
  const [where, setWhere] = useState<Where>(EVERYWHERE);
  const [refreshing, setRefreshing] = useState(false);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      // Escape closes the dashboard and nothing under it.
      event.preventDefault();
      event.stopPropagation();
      onClose();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [onClose]);

  return (
    <ViewBackdrop onClose={onClose}>
      <div className="view-panel usage" role="dialog" aria-label="Usage" tabIndex={-1}>
        <div className="usage-header">
          <div className="usage-titles">
            <h2>
              Usage
              {refreshing ? <span className="refresh-dot" title="Refreshing…" /> : null}
            </h2>
            <p>Tokens and cost of every Claude Code and Codex conversation</p>
          </div>
          <MachineFilter value={where} onChange={setWhere} />
          <AgentFilter value={agent} onChange={setAgent} />
          <button type="button" className="usage-close" title="Close (Esc)" onClick={onClose}>
            ×
          </button>
        </div>
        <ScopedReport key={`${agent} ${where}`} agent={agent} where={where} accent={accent} onRefreshing={setRefreshing} />
      </div>
    </ViewBackdrop>
  );
}
