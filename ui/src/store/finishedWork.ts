// When a pane's finished stretch of work deserves a desktop notification. One
// rule for output that falls silent and for a turn an agent's hooks report:
// the work lasted the "Minimum burst" setting, and the pane is old enough that
// the work was not its start-up. Pure.
import type { Settings } from './types';

/** A pane younger than this does not notify: its first output is start-up noise. */
export const MIN_AGE_MS = 5000;

function minimumBurst(settings: Settings): number {
  const ms = settings.notifyBurstMs;
  return typeof ms === 'number' && Number.isFinite(ms) && ms >= 0 ? ms : 2000;
}

export function finishNotifies(workMs: number, paneAgeMs: number, settings: Settings): boolean {
  return workMs >= minimumBurst(settings) && paneAgeMs >= MIN_AGE_MS;
}
