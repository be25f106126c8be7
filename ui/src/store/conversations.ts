// Claude Code conversations whose folder is gone. Claude Code resumes a
// conversation only in the folder it ran in, so continuing one elsewhere
// copies its transcript to where Claude Code looks for that folder's.
import { invoke } from '../bridge/bridge';

/** Rejects with the backend's reason when the copy fails. */
export function copyConversation(fromCwd: string, sessionId: string, toCwd: string): Promise<void> {
  return invoke<null>('claude_copy_conversation', { fromCwd, sessionId, toCwd }).then(() => undefined);
}

/**
 * Whether the folder is there, on `machine` when given; a failed question
 * counts as yes (the start then says what is wrong).
 */
export const folderExists = (path: string, machine?: string): Promise<boolean> =>
  invoke<boolean>('folder_exists', machine === undefined ? { path } : { path, machine }).then(
    (exists) => exists !== false,
    () => true,
  );
