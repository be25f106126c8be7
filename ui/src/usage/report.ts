// The backend's usage report and the figures the dashboard draws from it. Pure.
import { cwdBaseName } from '../sessions/paths';
import type { Answer } from '../store/gather';
import { lastDays, localDayKey } from './format';

export interface UsageTotals {
  cost_usd: number;
  input_tokens: number;
  output_tokens: number;
  cache_creation_tokens: number;
  cache_read_tokens: number;
  messages: number;
  /** Responses of models without a known price: counted in tokens, not in cost. */
  unpriced_messages?: number;
}

export type UsageAgent = 'claude' | 'codex';

export interface UsageAgentTotal {
  agent: UsageAgent;
  cost_usd: number;
  input_tokens: number;
  output_tokens: number;
  messages: number;
}

export interface UsageDay {
  date: string;
  cost_usd: number;
  input_tokens: number;
  output_tokens: number;
  /** Absent in a report of an older version. */
  cache_creation_tokens?: number;
  cache_read_tokens?: number;
  messages: number;
}

export interface UsageProject {
  /** The machine of the project, in a report of several machines; absent for this computer. */
  machine?: string;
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
  messages: number;
  /** false: the price list does not know the model, its cost is unknown. */
  priced?: boolean;
}

export interface UsageReport {
  total: UsageTotals;
  /** The agents with responses, Claude Code first. */
  per_agent?: UsageAgentTotal[];
  daily: UsageDay[];
  per_project: UsageProject[];
  per_model: UsageModel[];
}

/** Cost, tokens and messages of a span of days. */
export interface PeriodSums {
  cost: number;
  /** Tokens sent to the model, cache reads and writes included (as on a pane's badge). */
  input: number;
  output: number;
  messages: number;
}

/** Tokens sent to the model: fresh input and cache reads and writes, as a pane's badge counts them. */
export const tokensSent = (t: { input_tokens: number; cache_creation_tokens?: number; cache_read_tokens?: number }): number =>
  t.input_tokens + (t.cache_creation_tokens ?? 0) + (t.cache_read_tokens ?? 0);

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
  /** false: the cost is unknown. */
  priced?: boolean;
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
  /** Each agent's share, when more than one agent has responses. */
  agents: NamedCost[];
}

export const AGENT_NAMES: Readonly<Record<UsageAgent, string>> = { claude: 'Claude Code', codex: 'Codex' };

const TOP_PROJECTS = 8;

function sums(days: readonly string[], table: ReadonlyMap<string, UsageDay>): PeriodSums {
  const out: PeriodSums = { cost: 0, input: 0, output: 0, messages: 0 };
  for (const key of days) {
    const day = table.get(key);
    if (!day) continue;
    out.cost += day.cost_usd;
    out.input += tokensSent(day);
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
      name: p.machine === undefined ? cwdBaseName(p.cwd || p.project_dir) : `${cwdBaseName(p.cwd || p.project_dir)} · ${p.machine}`,
      cost: p.cost_usd,
      messages: p.messages,
    })),
    models: report.per_model.map((m) => ({
      name: m.model,
      cost: m.cost_usd,
      messages: m.messages,
      ...(m.priced === false ? { priced: false } : {}),
    })),
    agents:
      (report.per_agent?.length ?? 0) > 1
        ? report.per_agent!.map((a) => ({ name: AGENT_NAMES[a.agent] ?? a.agent, cost: a.cost_usd, messages: a.messages }))
        : [],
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

/** Colours of the model slices, in order: the theme's seven, then five more of its far-apart ones. */
export const SLICE_COLORS = [
  '#7aa2f7', '#bb9af7', '#9ece6a', '#ff9e64', '#f7768e', '#7dcfff', '#e0af68',
  '#73daca', '#c0caf5', '#db4b4b', '#2ac3de', '#ff007c',
] as const;

/** Slice i's colour: the palette, then hues a golden angle apart, so no two slices look alike. */
export function sliceColor(i: number): string {
  if (i < SLICE_COLORS.length) return SLICE_COLORS[i];
  return `hsl(${Math.round((i * 137.508) % 360)}, 55%, 68%)`;
}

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

/** Adds each entry into the one of its key in `table`, or keeps a copy of it when the key is new. */
function sumInto<T>(table: Map<string, T>, key: string, entry: T, add: (sum: T, entry: T) => void): void {
  const sum = table.get(key);
  if (sum) add(sum, entry);
  else table.set(key, { ...entry });
}

const byCost = (a: { cost_usd: number }, b: { cost_usd: number }) => b.cost_usd - a.cost_usd;

/**
 * One report of several sources' reports: totals, agents, days and models
 * summed; projects kept apart by machine, those of other machines marked with
 * it. A single report comes back as it is; none gives null.
 */
export function mergeReports(answers: readonly Answer<UsageReport>[]): UsageReport | null {
  if (answers.length <= 1) return answers[0]?.value ?? null;
  const total: UsageTotals = {
    cost_usd: 0,
    input_tokens: 0,
    output_tokens: 0,
    cache_creation_tokens: 0,
    cache_read_tokens: 0,
    messages: 0,
  };
  let unpriced = 0;
  const agents = new Map<string, UsageAgentTotal>();
  const days = new Map<string, UsageDay>();
  const models = new Map<string, UsageModel>();
  const projects: UsageProject[] = [];
  for (const { machine, value: report } of answers) {
    const t = report.total;
    total.cost_usd += t.cost_usd;
    total.input_tokens += t.input_tokens;
    total.output_tokens += t.output_tokens;
    total.cache_creation_tokens += t.cache_creation_tokens;
    total.cache_read_tokens += t.cache_read_tokens;
    total.messages += t.messages;
    unpriced += t.unpriced_messages ?? 0;
    for (const a of report.per_agent ?? [])
      sumInto(agents, a.agent, a, (sum, e) => {
        sum.cost_usd += e.cost_usd;
        sum.input_tokens += e.input_tokens;
        sum.output_tokens += e.output_tokens;
        sum.messages += e.messages;
      });
    for (const d of report.daily)
      sumInto(days, d.date, d, (sum, e) => {
        sum.cost_usd += e.cost_usd;
        sum.input_tokens += e.input_tokens;
        sum.output_tokens += e.output_tokens;
        sum.cache_creation_tokens = (sum.cache_creation_tokens ?? 0) + (e.cache_creation_tokens ?? 0);
        sum.cache_read_tokens = (sum.cache_read_tokens ?? 0) + (e.cache_read_tokens ?? 0);
        sum.messages += e.messages;
      });
    for (const m of report.per_model)
      sumInto(models, m.model, m, (sum, e) => {
        sum.cost_usd += e.cost_usd;
        sum.messages += e.messages;
        if (e.priced === false) sum.priced = false;
      });
    for (const p of report.per_project) projects.push(machine === undefined ? p : { ...p, machine });
  }
  const agentOrder = (a: UsageAgentTotal) => (a.agent === 'claude' ? 0 : 1);
  return {
    total: { ...total, unpriced_messages: unpriced },
    per_agent: [...agents.values()].sort((a, b) => agentOrder(a) - agentOrder(b)),
    daily: [...days.values()].sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0)),
    per_project: projects.sort(byCost),
    per_model: [...models.values()].sort(byCost),
  };
}
