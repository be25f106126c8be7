// One question asked of this computer and of the other machines at once
// (history, search, usage): each answers from its own files. A machine that
// is not connected, or that fails, is named with its reason; it never holds
// up the others' answers.
import { invoke } from '../bridge/bridge';
import type { MachineStatus } from './types';

/**
 * Where a view gathers from: EVERYWHERE, THIS_COMPUTER alone, or one
 * machine's destination (which is never empty and never holds "*").
 */
export type Where = string;
export const EVERYWHERE = '*';
export const THIS_COMPUTER = '';

/** One source's answer; `machine` is absent for this computer's. */
export interface Answer<T> {
  machine?: string;
  value: T;
}

/** A source that gave no answer, and why. `machine` is absent for this computer. */
export interface Unanswered {
  machine?: string;
  reason: string;
}

export interface Gathered<T> {
  answers: Answer<T>[];
  unanswered: Unanswered[];
}

const NOT_CONNECTED: Readonly<Record<MachineStatus['state'], string>> = {
  connecting: 'connecting…',
  reconnecting: 'reconnecting…',
  connected: '',
  failed: 'not connected',
};

/**
 * The sources to ask for `where`: this computer (null) and the connected
 * machines, in the order added; the other machines are unanswered at once,
 * with their state (or the reason they failed).
 */
export function sourcesFor(
  where: Where,
  machines: Readonly<Record<string, MachineStatus>>,
): { ask: (string | null)[]; unanswered: Unanswered[] } {
  const ask: (string | null)[] = where === EVERYWHERE || where === THIS_COMPUTER ? [null] : [];
  const unanswered: Unanswered[] = [];
  const wanted = where === EVERYWHERE ? Object.keys(machines) : where === THIS_COMPUTER ? [] : [where];
  for (const machine of wanted) {
    const status = machines[machine];
    if (status?.state === 'connected') ask.push(machine);
    else unanswered.push({ machine, reason: status ? status.error || NOT_CONNECTED[status.state] : 'not added' });
  }
  return { ask, unanswered };
}

/** Asks `command` of the sources for `where`; resolves once each has answered or failed. */
export async function gather<T>(
  command: string,
  args: Record<string, unknown>,
  where: Where,
  machines: Readonly<Record<string, MachineStatus>>,
): Promise<Gathered<T>> {
  const { ask, unanswered } = sourcesFor(where, machines);
  const settled = await Promise.allSettled(
    ask.map((machine) => invoke<T>(command, machine === null ? args : { ...args, machine })),
  );
  const answers: Answer<T>[] = [];
  settled.forEach((result, i) => {
    const machine = ask[i];
    const source = machine === null ? {} : { machine };
    if (result.status === 'fulfilled') answers.push({ ...source, value: result.value });
    else unanswered.push({ ...source, reason: String(result.reason) });
  });
  return { answers, unanswered };
}

/**
 * What a view says of the sources that gave no answer, one line each:
 * "build: not connected", or the reason alone when it names the machine.
 */
export const unansweredText = (unanswered: readonly Unanswered[]): string[] =>
  unanswered.map(({ machine, reason }) =>
    machine !== undefined && reason.includes(machine) ? reason : `${machine ?? 'This computer'}: ${reason}`,
  );
