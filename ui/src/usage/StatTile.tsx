import { Area, AreaChart, ResponsiveContainer } from 'recharts';
import { formatCost, formatTokens } from './format';
import type { DayPoint, PeriodSums } from './report';

interface StatTileProps {
  label: string;
  sums: PeriodSums;
  accent: string;
  /** Change against the period before, in percent. */
  delta?: number;
  spark?: readonly DayPoint[];
}

function DeltaBadge({ delta }: { delta: number }) {
  const up = delta >= 0;
  // Spending more is the bad direction.
  return (
    <span className={up ? 'tile-delta up' : 'tile-delta down'} title="vs previous period">
      {up ? '↑' : '↓'} {Math.abs(delta).toFixed(0)}%
    </span>
  );
}

function Sparkline({ id, points, accent }: { id: string; points: readonly DayPoint[]; accent: string }) {
  return (
    <div className="tile-spark">
      <ResponsiveContainer width="100%" height={28}>
        <AreaChart data={points as DayPoint[]} margin={{ top: 2, right: 0, bottom: 0, left: 0 }}>
          <defs>
            <linearGradient id={id} x1="0" y1="0" x2="0" y2="1">
              <stop offset="0%" stopColor={accent} stopOpacity={0.5} />
              <stop offset="100%" stopColor={accent} stopOpacity={0} />
            </linearGradient>
          </defs>
          <Area
            type="monotone"
            dataKey="cost"
            stroke={accent}
            strokeWidth={1.5}
            fill={`url(#${id})`}
            isAnimationActive={false}
          />
        </AreaChart>
      </ResponsiveContainer>
    </div>
  );
}

/** One period's cost, tokens and messages, with its trend when given. */
export function StatTile({ label, sums, accent, delta, spark }: StatTileProps) {
  const showSpark = spark !== undefined && spark.some((p) => p.cost > 0);
  return (
    <div className="stat-tile">
      <div className="tile-top">
        <span className="tile-label">{label}</span>
        {delta !== undefined && Number.isFinite(delta) ? <DeltaBadge delta={delta} /> : null}
      </div>
      <div className="tile-cost">{formatCost(sums.cost)}</div>
      <div
        className="tile-tokens"
        title="↑ tokens sent to the model, cache reads and writes included (as on the panes' badges) · ↓ tokens received · msg: model responses"
      >
        ↑{formatTokens(sums.input)} ↓{formatTokens(sums.output)} · {sums.messages} msg
      </div>
      {showSpark ? <Sparkline id={`spark-${label.replace(/[^A-Za-z0-9]+/g, '-')}`} points={spark} accent={accent} /> : null}
    </div>
  );
}
