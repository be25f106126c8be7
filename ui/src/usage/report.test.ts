import { lastDays } from './format';
import { accentColor, deriveDashboard, isUsageReport, mergeReports, sliceColor, type UsageDay, type UsageReport } from './report';

// Noon on 2025-06-20 in the machine's zone: day keys do not depend on it.
const now = new Date(2025, 5, 20, 12);

const day = (date: string, cost: number, extra: Partial<UsageDay> = {}): UsageDay => ({
  date,
  cost_usd: cost,
  input_tokens: 100,
  output_tokens: 10,
  messages: 1,
  ...extra,
});

const total = { cost_usd: 0, input_tokens: 0, output_tokens: 0, cache_creation_tokens: 0, cache_read_tokens: 0, messages: 0 };
const report = (parts: Partial<UsageReport>): UsageReport => ({ total, daily: [], per_project: [], per_model: [], ...parts });

describe('deriveDashboard', () => {
  it('sums today, the last seven days and the seven before', () => {
    const d = deriveDashboard(
      report({
        daily: [
          day('2025-06-06', 99), // 14 days back: outside both weeks
          day('2025-06-07', 4), // first day of the previous week
          day('2025-06-13', 6), // last day of the previous week
          day('2025-06-14', 1), // first day of this week
          // Tokens sent count cache reads and writes, as a pane's badge does.
          day('2025-06-20', 2, { input_tokens: 7, cache_creation_tokens: 20, cache_read_tokens: 300, output_tokens: 3, messages: 5 }),
          day('2025-06-21', 50), // tomorrow
        ],
      }),
      now,
    );
    expect(d.today).toEqual({ cost: 2, input: 327, output: 3, messages: 5 });
    expect(d.week).toEqual({ cost: 3, input: 427, output: 13, messages: 6 });
    expect(d.previousWeek).toEqual({ cost: 10, input: 200, output: 20, messages: 2 });
    expect(d.weekDelta).toBeCloseTo(-70);
  });

  it.each([
    ['more than the week before', 15, 10, 50],
    ['less than the week before', 5, 10, -50],
    ['nothing the week before', 5, 0, undefined],
    ['nothing at all', 0, 0, undefined],
  ])('week delta when spending %s', (_, thisWeek, weekBefore, delta) => {
    const d = deriveDashboard(report({ daily: [day('2025-06-10', weekBefore), day('2025-06-18', thisWeek)] }), now);
    if (delta === undefined) expect(d.weekDelta).toBeUndefined();
    else expect(d.weekDelta).toBeCloseTo(delta);
  });

  it('fills the 30-day series and the sparklines with zero for missing days', () => {
    const d = deriveDashboard(report({ daily: [day('2025-05-22', 3), day('2025-06-19', 1.5)] }), now);
    expect(d.daily30).toHaveLength(30);
    expect(d.daily30[0]).toEqual({ date: '2025-05-22', label: '05-22', cost: 3 });
    expect(d.daily30.at(-2)).toEqual({ date: '2025-06-19', label: '06-19', cost: 1.5 });
    expect(d.daily30.at(-1)).toEqual({ date: '2025-06-20', label: '06-20', cost: 0 });
    expect(d.daily30.filter((p) => p.cost === 0)).toHaveLength(28);
    expect(d.weekSpark.map((p) => p.date)).toEqual(lastDays(30, now));
    expect(d.todaySpark.map((p) => p.date)).toEqual(lastDays(14, now));
    expect(d.todaySpark.map((p) => p.cost).reduce((a, b) => a + b)).toBe(1.5);
    expect(d.today).toEqual({ cost: 0, input: 0, output: 0, messages: 0 });
  });

  it('names the eight most expensive projects by folder, or by project directory without one', () => {
    const per_project = Array.from({ length: 12 }, (_, i) => ({
      project_dir: `-home-u-p${i}`,
      cwd: i === 1 ? '' : `/home/u/p${i}/`,
      cost_usd: 100 - i,
      input_tokens: 0,
      output_tokens: 0,
      messages: i,
    }));
    const d = deriveDashboard(report({ per_project }), now);
    expect(d.topProjects.map((p) => p.name)).toEqual(['p0', '-home-u-p1', 'p2', 'p3', 'p4', 'p5', 'p6', 'p7']);
    expect(d.topProjects[2]).toEqual({ name: 'p2', cost: 98, messages: 2 });
  });

  it('keeps every model as a slice, in report order', () => {
    const model = (id: string, cost: number) => ({ model: id, cost_usd: cost, input_tokens: 0, output_tokens: 0, messages: 2 });
    const d = deriveDashboard(report({ per_model: [model('claude-opus-4-1', 5), model('claude-haiku-4-5', 1)] }), now);
    expect(d.models).toEqual([
      { name: 'claude-opus-4-1', cost: 5, messages: 2 },
      { name: 'claude-haiku-4-5', cost: 1, messages: 2 },
    ]);
  });

  it('marks a model without a known price', () => {
    const d = deriveDashboard(report({ per_model: [{ model: 'gpt-new', cost_usd: 0, messages: 1, priced: false }] }), now);
    expect(d.models).toEqual([{ name: 'gpt-new', cost: 0, messages: 1, priced: false }]);
  });

  it('splits by agent only when both agents have responses', () => {
    const agent = (name: 'claude' | 'codex', cost: number) => ({
      agent: name,
      cost_usd: cost,
      input_tokens: 0,
      output_tokens: 0,
      messages: 3,
    });
    expect(deriveDashboard(report({ per_agent: [agent('codex', 2)] }), now).agents).toEqual([]);
    expect(deriveDashboard(report({ per_agent: [agent('claude', 5), agent('codex', 2)] }), now).agents).toEqual([
      { name: 'Claude Code', cost: 5, messages: 3 },
      { name: 'Codex', cost: 2, messages: 3 },
    ]);
  });
});

describe('colours', () => {
  it.each([
    ['purple', '#bb9af7'],
    ['pink', '#f7768e'],
    ['blue', '#7aa2f7'],
    ['teal', '#7aa2f7'],
  ])('accent %s draws in %s', (accent, color) => expect(accentColor(accent)).toBe(color));

  it('gives every slice a colour of its own, the palette first', () => {
    expect(sliceColor(0)).toBe('#7aa2f7');
    expect(sliceColor(6)).toBe('#e0af68');
    const colors = Array.from({ length: 24 }, (_, i) => sliceColor(i));
    expect(new Set(colors).size).toBe(colors.length);
  });
});

it.each([
  [report({}), true],
  [null, false],
  [{ total: null, daily: [], per_project: [], per_model: [] }, false],
  [{ total, daily: {}, per_project: [], per_model: [] }, false],
])('isUsageReport(%j) is %s', (value, expected) => expect(isUsageReport(value)).toBe(expected));

describe('mergeReports', () => {
  const totals = (cost: number, messages: number, unpriced?: number) => ({
    ...total,
    cost_usd: cost,
    input_tokens: 10 * messages,
    output_tokens: messages,
    cache_read_tokens: 100,
    messages,
    ...(unpriced === undefined ? {} : { unpriced_messages: unpriced }),
  });
  const here = report({
    total: totals(3, 3, 1),
    per_agent: [{ agent: 'codex', cost_usd: 3, input_tokens: 30, output_tokens: 3, messages: 3 }],
    daily: [day('2025-06-19', 1), day('2025-06-20', 2, { cache_read_tokens: 5 })],
    per_project: [{ project_dir: '-w-app', cwd: '/w/app', cost_usd: 3, input_tokens: 30, output_tokens: 3, messages: 3 }],
    per_model: [{ model: 'gpt-5', cost_usd: 3, messages: 3 }],
  });
  const build = report({
    total: totals(10, 2),
    per_agent: [{ agent: 'claude', cost_usd: 10, input_tokens: 20, output_tokens: 2, messages: 2 }],
    daily: [day('2025-06-18', 4), day('2025-06-20', 6)],
    per_project: [{ project_dir: '-w-app', cwd: '/w/app', cost_usd: 10, input_tokens: 20, output_tokens: 2, messages: 2 }],
    per_model: [
      { model: 'gpt-5', cost_usd: 0, messages: 1, priced: false },
      { model: 'claude-opus-4', cost_usd: 10, messages: 1 },
    ],
  });

  it('sums every source and keeps projects apart by machine', () => {
    const merged = mergeReports([{ value: here }, { machine: 'build', value: build }])!;
    expect(merged.total).toEqual({ ...totals(13, 5), cache_read_tokens: 200, unpriced_messages: 1 });
    expect(merged.per_agent!.map((a) => [a.agent, a.cost_usd])).toEqual([['claude', 10], ['codex', 3]]);
    expect(merged.daily.map((d) => [d.date, d.cost_usd, d.messages, d.cache_read_tokens ?? 0])).toEqual([
      ['2025-06-18', 4, 1, 0],
      ['2025-06-19', 1, 1, 0],
      ['2025-06-20', 8, 2, 5],
    ]);
    expect(merged.per_project.map((p) => [p.machine, p.cost_usd])).toEqual([['build', 10], [undefined, 3]]);
    expect(merged.per_model).toEqual([
      { model: 'claude-opus-4', cost_usd: 10, messages: 1 },
      { model: 'gpt-5', cost_usd: 3, messages: 4, priced: false },
    ]);
    expect(deriveDashboard(merged, now).topProjects.map((p) => p.name)).toEqual(['app · build', 'app']);
    // The sources' own reports are left as they were.
    expect(here.daily[1].cost_usd).toBe(2);
    expect(build.per_model[0].priced).toBe(false);
  });

  it.each([
    ['no source', [], null],
    ["one source's report, as it is", [{ machine: 'build', value: build }], build],
  ])('gives %s', (_, answers, expected) => expect(mergeReports(answers)).toBe(expected));
});
