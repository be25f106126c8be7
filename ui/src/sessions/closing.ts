// What happens to the running sessions when the window closes: they keep
// running in the background (the session host keeps them for the next start)
// or end, as the user answered the first time (a setting from then on), and
// the way to quit that ends them all.
import { invoke } from '../bridge/bridge';
import { ask, confirm } from '../bridge/dialogs';
import type { StoreApi } from 'zustand';
import type { AppState, AppStore, SessionRecord } from '../store';

type Store = Pick<StoreApi<AppStore>, 'getState'>;

/** Sessions whose program runs, in every workspace. */
export function runningCount(s: Pick<AppState, 'sessions'>): number {
  return Object.values(s.sessions).filter((r) => r.status === 'running').length;
}

/** Running sessions on other machines, by whether their machine can be reached to end them. */
function remoteRunning(s: Pick<AppState, 'sessions' | 'machines'>, reachable: boolean): SessionRecord[] {
  return Object.values(s.sessions).filter(
    (r) => r.status === 'running' && r.machine !== undefined && (s.machines[r.machine]?.state === 'connected') === reachable,
  );
}

/** Running sessions that cannot be ended now, by machine: theirs is not connected. */
export function outOfReach(s: Pick<AppState, 'sessions' | 'machines'>): Array<[string, number]> {
  const counts = new Map<string, number>();
  for (const r of remoteRunning(s, false)) counts.set(r.machine as string, (counts.get(r.machine as string) ?? 0) + 1);
  return [...counts];
}

const sessions = (n: number) => (n === 1 ? '1 session' : `${n} sessions`);

/** What ending sessions leaves running, in words; empty when it ends them all. */
function awayNote(away: ReadonlyArray<[string, number]>): string {
  return away.map(([machine, n]) => `\n\n${sessions(n)} on ${machine} ${n === 1 ? 'keeps' : 'keep'} running: ${machine} is not connected.`).join('');
}

export const KEEP_QUESTION_TITLE = 'Keep sessions running?';

export function keepQuestion(n: number, away: ReadonlyArray<[string, number]> = []): string {
  return (
    `${sessions(n)} ${n === 1 ? 'is' : 'are'} running. Keep ${n === 1 ? 'it' : 'them'} running in the background ` +
    `after Nolvi closes?\n\nYes: the next start shows ${n === 1 ? 'it' : 'them'} again as ${n === 1 ? 'it is' : 'they are'}. ` +
    'No: they end now. Nolvi remembers the answer; Settings can change it.' +
    awayNote(away)
  );
}

export const quitQuestion = (n: number, away: ReadonlyArray<[string, number]> = []) =>
  `End ${sessions(n)} and quit Nolvi?${awayNote(away)}`;

/** How long ending the other machines' sessions may hold the window: a network that just went answers no more. */
const REMOTE_END_WAIT_MS = 3000;

async function closeAfter(store: Store, endSessions: boolean): Promise<void> {
  if (endSessions) {
    // Here all at once; on other machines only this window's own, as
    // another window may be using that machine's host too.
    const ended = Promise.all([
      invoke('pty_kill_all').catch(() => undefined),
      ...remoteRunning(store.getState(), true).map((r) => invoke('pty_kill', { id: r.id, machine: r.machine }).catch(() => undefined)),
    ]);
    let waited: ReturnType<typeof setTimeout> | undefined;
    await Promise.race([ended, new Promise((resolve) => (waited = setTimeout(resolve, REMOTE_END_WAIT_MS)))]);
    clearTimeout(waited);
  }
  await invoke('window_close');
}

let closing = false;

/** The window is asked to close: settle the sessions' fate, then close. Asked again meanwhile, it waits for the first. */
export async function closeWindow(store: Store): Promise<void> {
  if (closing) return;
  closing = true;
  try {
    await settleAndClose(store);
  } finally {
    closing = false;
  }
}

async function settleAndClose(store: Store): Promise<void> {
  const s = store.getState();
  const n = runningCount(s);
  let choice = s.settings.whenClosing;
  if (n > 0 && choice === undefined) {
    choice = (await ask(keepQuestion(n, outOfReach(s)), KEEP_QUESTION_TITLE)) ? 'keep' : 'end';
    // Saved before the window goes: the backend finishes saves before it closes.
    store.getState().updateSettings({ whenClosing: choice });
  }
  await closeAfter(store, n > 0 && choice === 'end');
}

/** Quits and ends every session it can reach, once the user confirms how many. */
export async function quitEndingSessions(store: Store): Promise<void> {
  const s = store.getState();
  const away = outOfReach(s);
  const n = runningCount(s) - away.reduce((sum, [, count]) => sum + count, 0);
  if (n > 0 && !(await confirm(quitQuestion(n, away)))) return;
  await closeAfter(store, true);
}
