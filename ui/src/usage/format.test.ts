import { formatCost, formatTokens, lastDays, localDayKey, modelLabel } from './format';

describe('formatTokens', () => {
  it.each([
    [0, '0'],
    [999, '999'],
    [1000, '1.0k'],
    [12_345, '12.3k'],
    [999_949, '999.9k'],
    [999_960, '1.00M'],
    [2_500_000, '2.50M'],
    [1_234_567_890, '1234.57M'],
  ])('%d reads %s', (n, text) => expect(formatTokens(n)).toBe(text));
});

describe('formatCost', () => {
  it.each([
    [0, '$0.00'],
    [0.5, '$0.50'],
    [9.994, '$9.99'],
    [9.996, '$10.00'],
    [21.7, '$21.70'],
    [123.4, '$123.40'],
    [4321.5, '$4,321.50'],
    [1_234_567.891, '$1,234,567.89'],
  ])('%d reads %s', (c, text) => expect(formatCost(c)).toBe(text));
});

describe('modelLabel', () => {
  it.each([
    ['claude-opus-4-1', 'Opus 4.1'],
    ['claude-opus-4-1-20250805', 'Opus 4.1'],
    ['claude-sonnet-4-20250514', 'Sonnet 4'],
    ['claude-3-5-sonnet-20241022', 'Sonnet 3.5'],
    ['claude-haiku-4-5-20251001', 'Haiku 4.5'],
    ['claude-3.7-SONNET', 'Sonnet 3.7'],
    ['claude-opus', 'Opus'],
    ['claude-3-opus-20240229', 'Opus'],
    ['<synthetic>', '<synthetic>'],
    ['gpt-4.1-mini', 'gpt-4.1-mini'],
  ])('%s is labelled %s', (id, label) => expect(modelLabel(id)).toBe(label));
});

describe('local day keys', () => {
  afterEach(() => vi.unstubAllEnvs());

  // 2025-03-09 07:30 UTC is still March 8 in Los Angeles, already March 9 in Tokyo;
  // Los Angeles moves its clocks forward that morning.
  const instant = new Date(Date.UTC(2025, 2, 9, 7, 30));

  it.each([
    ['America/Los_Angeles', '2025-03-08', '2025-03-07', ['2025-03-06', '2025-03-07', '2025-03-08']],
    ['Asia/Tokyo', '2025-03-09', '2025-03-08', ['2025-03-07', '2025-03-08', '2025-03-09']],
    ['UTC', '2025-03-09', '2025-03-08', ['2025-03-07', '2025-03-08', '2025-03-09']],
  ])('in %s today is %s, yesterday %s', (tz, today, yesterday, three) => {
    vi.stubEnv('TZ', tz);
    expect(localDayKey(0, instant)).toBe(today);
    expect(localDayKey(1, instant)).toBe(yesterday);
    expect(lastDays(3, instant)).toEqual(three);
  });

  it('steps whole calendar days across a daylight-saving change and a year end', () => {
    vi.stubEnv('TZ', 'America/Los_Angeles');
    // Just after midnight on the day after the clocks went back an hour.
    const afterFallBack = new Date(2025, 10, 3, 0, 30);
    expect(lastDays(3, afterFallBack)).toEqual(['2025-11-01', '2025-11-02', '2025-11-03']);
    expect(localDayKey(3, new Date(2026, 0, 2, 12))).toBe('2025-12-30');
    expect(lastDays(0)).toEqual([]);
  });
});
