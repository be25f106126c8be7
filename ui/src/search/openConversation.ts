// Continuing a past conversation from the search or history view.
import { cwdBaseName } from '../sessions/paths';
import { useAppStore } from '../store';
import type { Agent } from './conversations';

export interface ConversationRef {
  /** Which agent holds the conversation; Claude Code's when not said. */
  agent?: Agent;
  session_id: string;
  cwd: string;
}

/**
 * Closes the view, then brings the conversation up maximised: the pane of the
 * active workspace that already runs it, else a new pane of its agent that
 * resumes it in its folder. A pane that cannot start leaves nothing behind.
 */
export async function openConversation(conversation: ConversationRef, closeView: () => void): Promise<void> {
  closeView();
  const store = useAppStore.getState();
  const codex = conversation.agent === 'codex';
  const running = store.order.find((id) => {
    const record = store.sessions[id];
    return (codex ? record?.codexSessionId : record?.claudeSessionId) === conversation.session_id;
  });
  if (running) {
    store.setActive(running);
    store.enterMaximize(running);
    return;
  }
  try {
    const record = await store.spawn({
      label: `${cwdBaseName(conversation.cwd)} / resumed`,
      cwd: conversation.cwd,
      ...(codex
        ? { kind: 'codex' as const, codexSessionId: conversation.session_id }
        : { kind: 'claude' as const, claudeSessionId: conversation.session_id }),
    });
    const { order, enterMaximize } = useAppStore.getState();
    if (order.includes(record.id)) enterMaximize(record.id);
  } catch {
    // The view is closed and nothing started; there is nothing to show.
  }
}
