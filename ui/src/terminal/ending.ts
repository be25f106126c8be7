// How a pane's program ended, in words. Pure.
import type { Ending } from '../bridge/outputBus';

const SIGNALS: Readonly<Record<number, string>> = {
  1: 'SIGHUP',
  2: 'SIGINT',
  3: 'SIGQUIT',
  6: 'SIGABRT',
  9: 'SIGKILL',
  11: 'SIGSEGV',
  13: 'SIGPIPE',
  15: 'SIGTERM',
};

/**
 * "Exited", "Exited with code 3", "Ended by SIGKILL", "Session ended: the
 * session host stopped", or "Ended" when nobody knows how.
 */
export function describeEnding(ending: Ending | undefined): string {
  if (ending?.reason !== undefined) return `Session ended: ${ending.reason}`;
  if (ending?.signal !== undefined) return `Ended by ${SIGNALS[ending.signal] ?? `signal ${ending.signal}`}`;
  if (ending?.code === 0) return 'Exited';
  if (ending?.code !== undefined) return `Exited with code ${ending.code}`;
  return 'Ended';
}
