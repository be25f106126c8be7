// Text of the small figure in a pane's title bar, and what it counts.

export interface BadgeStats {
  input_tokens: number;
  output_tokens: number;
  cache_creation_tokens: number;
  cache_read_tokens: number;
  /** null: the cost is unknown (a model without a known price). */
  cost_usd: number | null;
}

export interface BadgeFacts {
  stats?: BadgeStats | null;
  byteCount: number;
  elapsedSec: number;
}

/** 999 → "999", 1000 → "1.0k", 2,500,000 → "2.50M". */
export function shortNumber(value: number): string {
  if (value < 1000) return String(Math.trunc(value));
  if (value < 1_000_000) return `${(value / 1000).toFixed(1)}k`;
  return `${(value / 1_000_000).toFixed(2)}M`;
}

export function badgeText({ stats, byteCount, elapsedSec }: BadgeFacts): string {
  if (stats) {
    const input = stats.input_tokens + stats.cache_read_tokens + stats.cache_creation_tokens;
    const cost = stats.cost_usd === null ? '$?' : `$${stats.cost_usd.toFixed(2)}`;
    return `↑${shortNumber(input)} ↓${shortNumber(stats.output_tokens)} · ${cost}`;
  }
  if (byteCount === 0) return `waiting… ${elapsedSec}s`;
  return `${shortNumber(byteCount)}B`;
}

/** The badge's tooltip: what its figures count. */
export function badgeTitle({ stats, byteCount }: Pick<BadgeFacts, 'stats' | 'byteCount'>): string {
  if (stats) {
    return 'Tokens of this conversation: ↑ sent to the model (cache reads and writes included), ↓ received; and its cost';
  }
  if (byteCount === 0) return 'No output from the program yet';
  return 'Output received from the program';
}
