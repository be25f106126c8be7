import { badgeText, shortNumber } from './badge';

describe('shortNumber', () => {
  it.each([
    [0, '0'],
    [999, '999'],
    [1000, '1.0k'],
    [1049, '1.0k'],
    [999_949, '999.9k'],
    [1_000_000, '1.00M'],
    [2_500_000, '2.50M'],
    [1_234_567_890, '1234.57M'],
  ])('%d → %s', (value, text) => {
    expect(shortNumber(value)).toBe(text);
  });
});

describe('badgeText', () => {
  const stats = {
    input_tokens: 1200,
    cache_read_tokens: 300_000,
    cache_creation_tokens: 500,
    output_tokens: 42,
    cost_usd: 1.005,
  };
  it.each([
    ['token figures for a Claude pane', { stats, byteCount: 5, elapsedSec: 3 }, '↑301.7k ↓42 · $1.00'],
    [
      'a Codex model without a known price',
      { stats: { ...stats, cost_usd: null }, byteCount: 5, elapsedSec: 3 },
      '↑301.7k ↓42 · $?',
    ],
    ['waiting before the first byte', { byteCount: 0, elapsedSec: 7 }, 'waiting… 7s'],
    ['bytes received', { stats: null, byteCount: 2048, elapsedSec: 7 }, '2.0kB'],
  ])('%s', (_, facts, text) => {
    expect(badgeText(facts)).toBe(text);
  });
});
