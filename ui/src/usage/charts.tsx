// The dashboard's three charts. Each fills the width of its section.
import {
  Area,
  AreaChart,
  Bar,
  BarChart,
  CartesianGrid,
  Cell,
  LabelList,
  Pie,
  PieChart,
  ResponsiveContainer,
  Tooltip,
  XAxis,
  YAxis,
  type TooltipProps,
} from 'recharts';
import { formatCost, modelLabel } from './format';
import { sliceColor, type DayPoint, type NamedCost } from './report';

const AXIS_TEXT = '#6b7289';
const TRACK = '#1d2130';
const SURFACE = '#151821';

type TipProps = TooltipProps<number, string>;

function DayTip({ active, payload }: TipProps) {
  const point = payload?.[0]?.payload as DayPoint | undefined;
  if (!active || !point) return null;
  return (
    <div className="chart-tip">
      <div className="chart-tip-title">{point.date}</div>
      <div className="chart-tip-value">{formatCost(point.cost)}</div>
    </div>
  );
}

function CostTip({ active, payload }: TipProps) {
  const item = payload?.[0]?.payload as NamedCost | undefined;
  if (!active || !item) return null;
  return (
    <div className="chart-tip">
      <div className="chart-tip-title">{item.name}</div>
      <div className="chart-tip-value">{item.priced === false ? 'price unknown' : formatCost(item.cost)}</div>
      <div className="chart-tip-note">{item.messages} messages</div>
    </div>
  );
}

export function DailySpendChart({ points, accent }: { points: readonly DayPoint[]; accent: string }) {
  return (
    <ResponsiveContainer width="100%" height={180}>
      <AreaChart data={points as DayPoint[]} margin={{ top: 8, right: 8, left: 0, bottom: 0 }}>
        <defs>
          <linearGradient id="usage-daily-fill" x1="0" y1="0" x2="0" y2="1">
            <stop offset="0%" stopColor={accent} stopOpacity={0.55} />
            <stop offset="100%" stopColor={accent} stopOpacity={0} />
          </linearGradient>
        </defs>
        <CartesianGrid vertical={false} stroke={TRACK} />
        <XAxis
          dataKey="label"
          tick={{ fill: AXIS_TEXT, fontSize: 10 }}
          tickLine={false}
          axisLine={false}
          interval="preserveStartEnd"
          minTickGap={22}
        />
        <YAxis
          width={60}
          tickFormatter={formatCost}
          tick={{ fill: AXIS_TEXT, fontSize: 10 }}
          tickLine={false}
          axisLine={false}
        />
        <Tooltip content={DayTip} cursor={{ stroke: AXIS_TEXT, strokeDasharray: '4 4' }} />
        <Area type="monotone" dataKey="cost" stroke={accent} strokeWidth={2} fill="url(#usage-daily-fill)" />
      </AreaChart>
    </ResponsiveContainer>
  );
}

export function TopProjectsChart({ projects, accent }: { projects: readonly NamedCost[]; accent: string }) {
  const largest = Math.max(...projects.map((p) => p.cost));
  return (
    <ResponsiveContainer width="100%" height={Math.max(140, 30 * projects.length)}>
      <BarChart data={projects as NamedCost[]} layout="vertical" margin={{ top: 0, right: 72, left: 0, bottom: 0 }}>
        <XAxis type="number" hide domain={[0, largest > 0 ? largest : 1]} />
        <YAxis
          type="category"
          dataKey="name"
          width={120}
          tick={{ fill: '#c0c6d6', fontSize: 11 }}
          tickLine={false}
          axisLine={false}
        />
        <Tooltip content={CostTip} cursor={{ fill: 'rgba(255, 255, 255, 0.03)' }} />
        <Bar dataKey="cost" fill={accent} barSize={14} radius={[0, 5, 5, 0]} background={{ fill: TRACK, radius: 5 }}>
          {/* The amount beside each bar, past the end of its track. */}
          <LabelList
            dataKey="cost"
            position="right"
            offset={8}
            formatter={(value: number) => formatCost(value)}
            style={{ fill: '#c0c6d6', fontSize: 11, fontFamily: "ui-monospace, 'DejaVu Sans Mono', monospace" }}
          />
        </Bar>
      </BarChart>
    </ResponsiveContainer>
  );
}

export function ModelsDonut({ models }: { models: readonly NamedCost[] }) {
  return (
    <div className="models">
      <div className="models-donut">
        <ResponsiveContainer width="100%" height={160}>
          <PieChart>
            <Pie
              data={models as NamedCost[]}
              dataKey="cost"
              nameKey="name"
              innerRadius={48}
              outerRadius={72}
              paddingAngle={2}
              stroke={SURFACE}
              strokeWidth={2}
            >
              {models.map((m, i) => (
                <Cell key={m.name} fill={sliceColor(i)} />
              ))}
            </Pie>
            <Tooltip content={CostTip} />
          </PieChart>
        </ResponsiveContainer>
      </div>
      <ul className="models-legend">
        {models.map((m, i) => (
          <li key={m.name} title={m.name}>
            <span className="legend-dot" style={{ background: sliceColor(i) }} />
            <span className="legend-name">{modelLabel(m.name)}</span>
            <span className="legend-cost">{m.priced === false ? 'price unknown' : formatCost(m.cost)}</span>
          </li>
        ))}
      </ul>
    </div>
  );
}
