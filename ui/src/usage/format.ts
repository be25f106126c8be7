// Display forms of the usage dashboard's figures and the local day keys it
// looks the report up by. Pure.

/** 999 → "999", 12,345 → "12.3k", 2,500,000 → "2.50M". */
export function formatTokens(n: number): string {
  if (n < 1000) return String(n);
  const thousands = (n / 1000).toFixed(1);
  // 999,960 would read "1000.0k"; it reads as millions instead.
  if (n < 1_000_000 && thousands !== '1000.0') return `${thousands}k`;
  return `${(n / 1_000_000).toFixed(2)}M`;
}

const dollars = new Intl.NumberFormat('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 });

/** Money the same way everywhere, to the cent: $0.50, $21.70, $1,234.00. */
export function formatCost(c: number): string {
  return `$${dollars.format(c)}`;
}

const pad = (n: number, width: number) => String(n).padStart(width, '0');

/** The local calendar date `daysAgo` days before `now`, as YYYY-MM-DD. */
export function localDayKey(daysAgo: number, now: Date = new Date()): string {
  // Stepping the calendar day (not 24-hour periods) stays right across daylight-saving changes.
  const day = new Date(now.getFullYear(), now.getMonth(), now.getDate() - daysAgo);
  return `${pad(day.getFullYear(), 4)}-${pad(day.getMonth() + 1, 2)}-${pad(day.getDate(), 2)}`;
}

/** The keys of the last `n` local days, oldest first, ending with today. */
export function lastDays(n: number, now: Date = new Date()): string[] {
  return Array.from({ length: n }, (_, i) => localDayKey(n - 1 - i, now));
}

const FAMILIES = ['Opus', 'Sonnet', 'Haiku'];

/**
 * "claude-opus-4-1-20250805" → "Opus 4.1", "claude-3-5-sonnet-20241022" →
 * "Sonnet 3.5", "claude-sonnet-4-20250514" → "Sonnet 4". Ids of no known
 * family are shown as they are.
 */
export function modelLabel(id: string): string {
  const lower = id.toLowerCase();
  const family = FAMILIES.find((f) => lower.includes(f.toLowerCase()));
  if (!family) return id;
  const version = /(\d+)[-.](\d+)/.exec(id);
  if (!version) return family;
  // Eight digits after the version are the release date, not a minor version.
  const [, major, minor] = version;
  return minor.length === 8 ? `${family} ${major}` : `${family} ${major}.${minor}`;
}
