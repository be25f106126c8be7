// What happens to the running sessions when the window closes: they keep
// running in the background (the session host keeps them for the next start)
// or end, as the user answered the first time (a setting from then on), and
// the way to quit that ends them all.
import { invoke } from '../bridge/bridge';
import { ask, confirm } from '../bridge/dialogs';
import type { StoreApi } from 'zustand';
import type { AppState, AppStore } from '../store';

type Store = Pick<StoreApi<AppStore>, 'getState'>;

/** Sessions whose program runs, in every workspace. */
export function runningCount(s: Pick<AppState, 'sessions'>): number {
  return Object.values(s.sessions).filter((r) => r.status === 'running').length;
}

const sessions = (n: number) => (n === 1 ? '1 session' : `${n} sessions`);

export const KEEP_QUESTION_TITLE = 'Keep sessions running?';

export function keepQuestion(n: number): string {
  return (
    `${sessions(n)} ${n === 1 ? 'is' : 'are'} running. Keep ${n === 1 ? 'it' : 'them'} running in the background ` +
    `after Nolvi closes?\n\nYes: the next start shows ${n === 1 ? 'it' : 'them'} again as ${n === 1 ? 'it is' : 'they are'}. ` +
    'No: they end now. Nolvi remembers the answer; Settings can change it.'
  );
}

export const quitQuestion = (n: number) => `End ${sessions(n)} and quit Nolvi?`;

async function closeAfter(endSessions: boolean): Promise<void> {
  if (endSessions) await invoke('pty_kill_all').catch(() => undefined);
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
    choice = (await ask(keepQuestion(n), KEEP_QUESTION_TITLE)) ? 'keep' : 'end';
    // Saved before the window goes: the backend finishes saves before it closes.
    store.getState().updateSettings({ whenClosing: choice });
  }
  await closeAfter(n > 0 && choice === 'end');
}

/** Quits and ends every session, once the user confirms how many. */
export async function quitEndingSessions(store: Store): Promise<void> {
  const n = runningCount(store.getState());
  if (n > 0 && !(await confirm(quitQuestion(n)))) return;
  await closeAfter(true);
}
