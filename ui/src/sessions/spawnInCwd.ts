// Starting sessions from the interface's buttons.
import { invoke } from '../bridge/bridge';
import { message } from '../bridge/dialogs';
import { useAppStore } from '../store';
import { focusPane } from '../terminal/paneFocus';
import type { SessionKind } from '../store/types';
import { cwdBaseName } from './paths';

/** "api / claude" for the first session in a folder, "api / shell 2" for the next. */
export function sessionLabel(kind: SessionKind, folder: string, sessionsThere: number): string {
  const base = `${cwdBaseName(folder)} / ${kind}`;
  return sessionsThere > 0 ? `${base} ${sessionsThere + 1}` : base;
}

const errorText = (err: unknown): string => (err instanceof Error ? err.message : String(err));

/** Starts a session of `kind` in `folder` and gives it the keyboard; the new id, or null after telling the user why not. */
export async function spawnInCwd(kind: SessionKind, folder: string): Promise<string | null> {
  const store = useAppStore.getState();
  const there = Object.values(store.sessions).filter((r) => r.cwd === folder).length;
  try {
    const record = await store.spawn({ label: sessionLabel(kind, folder, there), cwd: folder, kind });
    // What the user types next goes to the new pane, not to the button that started it.
    focusPane(record.id);
    return record.id;
  } catch (err) {
    const text = `Failed to start ${kind}:\n\n${errorText(err)}\n\nOpen a Shell and run "which ${kind}" to check PATH.`;
    message(text).catch(() => undefined);
    return null;
  }
}

/** Starts a session of `kind` in the current spawn folder. */
export const spawnHere = (kind: SessionKind): Promise<string | null> =>
  spawnInCwd(kind, useAppStore.getState().currentCwd);

/** Starts a session of `kind` in the home folder of the account on `machine`. */
export async function spawnOnMachine(kind: SessionKind, machine: string): Promise<string | null> {
  const store = useAppStore.getState();
  const there = Object.values(store.sessions).filter((r) => r.machine === machine && r.kind === kind).length;
  const label = there > 0 ? `${machine} / ${kind} ${there + 1}` : `${machine} / ${kind}`;
  try {
    // Named, so that its git branch and its agent's transcripts can be found there.
    const home = await invoke<unknown>('default_cwd', { machine }).catch(() => '');
    const record = await store.spawn({ label, cwd: typeof home === 'string' ? home : '', kind, machine });
    focusPane(record.id);
    return record.id;
  } catch (err) {
    message(`Failed to start ${kind} on ${machine}:\n\n${errorText(err)}`).catch(() => undefined);
    return null;
  }
}
