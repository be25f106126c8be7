// The backend's usage report and the figures the dashboard draws from it. Pure.
import { cwdBaseName } from '../sessions/paths';
import { lastDays, localDayKey } from './format';

export interface UsageTotals {
  cost_usd: number;
  input_tokens: number;
  output_tokens: number;
  cache_creation_tokens: number;
  cache_read_tokens: number;
  messages: number;
}

export interface UsageDay {
  date: string;
  cost_usd: number;
  input_tokens: number;
  output_tokens: number;
  messages: number;
}

export interface UsageProject {
  project_dir: string;
  cwd: string;
  cost_usd: number;
  input_tokens: number;
  output_tokens: number;
  messages: number;
}

export interface UsageModel {
  model: string;
  cost_usd: number;
  input_tokens: number;
  output_tokens: number;
  messages: number;
}

export interface UsageReport {
  total: UsageTotals;
  daily: UsageDay[];
  per_project: UsageProject[];
  per_model: UsageModel[];
}

/** Cost, tokens and messages of a span of days. */
export interface PeriodSums {
  cost: number;
  input: number;
  output: number;
  messages: number;
}

export interface DayPoint {
  date: string;
  /** MM-DD, for axis ticks. */
  label: string;
  cost: number;
}

export interface NamedCost {
  name: string;
  cost: number;
  messages: number;
}

export interface Dashboard {
  today: PeriodSums;
  week: PeriodSums;
  previousWeek: PeriodSums;
  /** Week-on-week change of cost in percent; none without spending the week before (no base to compare with). */
  weekDelta: number | undefined;
  daily30: DayPoint[];
  todaySpark: DayPoint[];
  weekSpark: DayPoint[];
  topProjects: NamedCost[];
  models: NamedCost[];
}

const TOP_PROJECTS = 8;

function sums(days: readonly string[], table: ReadonlyMap<string, UsageDay>): PeriodSums {
  const out: PeriodSums = { cost: 0, input: 0, output: 0, messages: 0 };
  for (const key of days) {
    const day = table.get(key);
    if (!day) continue;
    out.cost += day.cost_usd;
    out.input += day.input_tokens;
    out.output += day.output_tokens;
    out.messages += day.messages;
  }
  return out;
}

function series(days: readonly string[], table: ReadonlyMap<string, UsageDay>): DayPoint[] {
  return days.map((date) => ({ date, label: date.slice(5), cost: table.get(date)?.cost_usd ?? 0 }));
}

/** Everything the dashboard shows, with days looked up by the local calendar date of `now`. */
export function deriveDashboard(report: UsageReport, now: Date = new Date()): Dashboard {
  const table = new Map(report.daily.map((d) => [d.date, d]));
  const fortnight = lastDays(14, now);
  const month = lastDays(30, now);
  const week = sums(fortnight.slice(7), table);
  const previousWeek = sums(fortnight.slice(0, 7), table);
  return {
    today: sums([localDayKey(0, now)], table),
    week,
    previousWeek,
    weekDelta: previousWeek.cost > 0 ? ((week.cost - previousWeek.cost) / previousWeek.cost) * 100 : undefined,
    daily30: series(month, table),
    todaySpark: series(fortnight, table),
    weekSpark: series(month, table),
    topProjects: report.per_project.slice(0, TOP_PROJECTS).map((p) => ({
      name: cwdBaseName(p.cwd || p.project_dir),
      cost: p.cost_usd,
      messages: p.messages,
    })),
    models: report.per_model.map((m) => ({ name: m.model, cost: m.cost_usd, messages: m.messages })),
  };
}

const ACCENT_COLORS: Readonly<Record<string, string>> = {
  purple: '#bb9af7',
  green: '#9ece6a',
  orange: '#ff9e64',
  pink: '#f7768e',
};

/** The chart colour of an accent setting; blue for anything unknown. */
export const accentColor = (accent: string): string => ACCENT_COLORS[accent] ?? '#7aa2f7';

/** Colours of the model slices, used in order and repeated. */
export const SLICE_COLORS = ['#7aa2f7', '#bb9af7', '#9ece6a', '#ff9e64', '#f7768e', '#7dcfff', '#e0af68'] as const;

export const sliceColor = (i: number): string => SLICE_COLORS[i % SLICE_COLORS.length];

/** Whether a stored or answered value has the report's shape (the cache holds any JSON value). */
export function isUsageReport(value: unknown): value is UsageReport {
  const r = value as Partial<UsageReport> | null;
  return (
    typeof r === 'object' &&
    r !== null &&
    typeof r.total === 'object' &&
    r.total !== null &&
    Array.isArray(r.daily) &&
    Array.isArray(r.per_project) &&
    Array.isArray(r.per_model)
  );
}
