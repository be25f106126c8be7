// Continuing a past conversation from the search or history view.
import { chooseFolder, confirm, message } from '../bridge/dialogs';
import { cwdBaseName } from '../sessions/paths';
import { useAppStore } from '../store';
import { copyConversation, folderExists } from '../store/conversations';
import { focusPane } from '../terminal/paneFocus';
import type { Agent } from './conversations';

export interface ConversationRef {
  /** The machine that holds it; absent for this computer. */
  machine?: string;
  /** Which agent holds the conversation; Claude Code's when not said. */
  agent?: Agent;
  session_id: string;
  cwd: string;
}

/** The question asked before a conversation whose folder is gone is continued elsewhere. */
export const folderGoneQuestion = (cwd: string, agent: Agent = 'claude'): string =>
  `The folder of this conversation is gone:\n\n${cwd}\n\n` +
  (agent === 'codex'
    ? 'Choose another folder to continue it in?'
    : 'Claude Code resumes a conversation only in the folder it ran in. Choose another folder to continue it there? ' +
      '(Nolvi copies the conversation for it; the original stays as it is.)');

/** What is said when the folder of another machine's conversation is gone there. */
export const folderGoneElsewhere = (cwd: string, machine: string): string =>
  `The folder of this conversation is gone on ${machine}:\n\n${cwd}\n\nRestore it there to continue the conversation.`;

/**
 * Where the conversation resumes: its own folder, or, when that is gone and
 * the user agrees, a folder the user chooses, with a Claude conversation
 * copied there (Codex finds its conversations by id from any folder). Null
 * when the user cancels or the copy fails.
 */
async function resumeFolder(conversation: ConversationRef): Promise<string | null> {
  const { machine } = conversation;
  if (!conversation.cwd || (await folderExists(conversation.cwd, machine))) return conversation.cwd;
  if (machine !== undefined) {
    // The folder dialog shows this computer's folders, not the machine's.
    await message(folderGoneElsewhere(conversation.cwd, machine)).catch(() => undefined);
    return null;
  }
  if (!(await confirm(folderGoneQuestion(conversation.cwd, conversation.agent)))) return null;
  const folder = await chooseFolder().catch(() => null);
  if (!folder) return null;
  if (conversation.agent === 'codex') return folder;
  try {
    await copyConversation(conversation.cwd, conversation.session_id, folder);
    return folder;
  } catch {
    return null;
  }
}

/**
 * Closes the view, then brings the conversation up maximised with the
 * keyboard in it: the pane of the active workspace that already runs it, else
 * a new pane of its agent that resumes it, on the machine that holds it. A
 * pane that cannot start leaves nothing behind.
 */
export async function openConversation(conversation: ConversationRef, closeView: () => void): Promise<void> {
  closeView();
  const store = useAppStore.getState();
  const codex = conversation.agent === 'codex';
  const running = store.order.find((id) => {
    const record = store.sessions[id];
    return (
      record?.machine === conversation.machine &&
      (codex ? record?.codexSessionId : record?.claudeSessionId) === conversation.session_id
    );
  });
  if (running) {
    store.setActive(running);
    store.enterMaximize(running);
    focusPane(running);
    return;
  }
  const cwd = await resumeFolder(conversation);
  if (cwd === null) return;
  try {
    const record = await useAppStore.getState().spawn({
      label: `${cwdBaseName(cwd)} / resumed`,
      cwd,
      ...(conversation.machine !== undefined ? { machine: conversation.machine } : {}),
      ...(codex
        ? { kind: 'codex' as const, codexSessionId: conversation.session_id }
        : { kind: 'claude' as const, claudeSessionId: conversation.session_id }),
    });
    const { order, enterMaximize } = useAppStore.getState();
    if (order.includes(record.id)) enterMaximize(record.id);
    focusPane(record.id);
  } catch {
    // The view is closed and nothing started; there is nothing to show.
  }
}
