import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { ViewBackdrop } from '../search/ViewBackdrop';
import { useAppStore } from '../store';
import { useRefreshedScan } from '../store/refreshedScan';
import { AgentFilter, type AgentChoice } from './AgentFilter';
import { DailySpendChart, ModelsDonut, TopProjectsChart } from './charts';
import { formatCost } from './format';
import { accentColor, deriveDashboard, isUsageReport, tokensSent, type UsageReport } from './report';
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

function Report({ report, accent }: { report: UsageReport; accent: string }) {
  const d = useMemo(() => deriveDashboard(report), [report]);
  const { total } = report;
  return (
    <div className="usage-body">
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

/** One agent's report, or both agents' (the one kept for the next opening). */
function AgentReport({ agent, accent, onRefreshing }: { agent: AgentChoice; accent: string; onRefreshing(on: boolean): void }) {
  const all = agent === 'all';
  const [report, refreshing] = useRefreshedScan<UsageReport, null>(
    'compute_usage_stats',
    () => {
      const cached = all ? useAppStore.getState().cachedUsage : null;
      return isUsageReport(cached) ? cached : null;
    },
    (answer) => all && useAppStore.getState().setCachedUsage(answer),
    all ? undefined : { agent },
  );
  const showing = report !== null;
  useEffect(() => onRefreshing(refreshing && showing), [onRefreshing, refreshing, showing]);
  return report ? <Report report={report} accent={accent} /> : <Skeleton />;
}

/** What Claude Code and Codex have cost: today, this week, all time, by day, project and model. */
export function UsageDashboard({ onClose }: { onClose(): void }) {
  const accent = accentColor(useAppStore((s) => s.settings.accent));
  const [agent, setAgent] = useState<AgentChoice>('all');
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
          <AgentFilter value={agent} onChange={setAgent} />
          <button type="button" className="usage-close" title="Close (Esc)" onClick={onClose}>
            ×
          </button>
        </div>
        <AgentReport key={agent} agent={agent} accent={accent} onRefreshing={setRefreshing} />
      </div>
    </ViewBackdrop>
  );
}
