// Continuing a past conversation from the search or history view.
import { cwdBaseName } from '../sessions/paths';
import { useAppStore } from '../store';
import { focusPane } from '../terminal/paneFocus';

export interface ConversationRef {
  session_id: string;
  cwd: string;
}

/**
 * Closes the view, then brings the conversation up maximised: the pane of the
 * active workspace that already runs it, else a new Claude pane that resumes
 * it in its folder. A pane that cannot start leaves nothing behind.
 */
export async function openConversation(conversation: ConversationRef, closeView: () => void): Promise<void> {
  closeView();
  const store = useAppStore.getState();
  const running = store.order.find((id) => store.sessions[id]?.claudeSessionId === conversation.session_id);
  if (running) {
    store.setActive(running);
    store.enterMaximize(running);
    focusPane(running);
    return;
  }
  try {
    const record = await store.spawn({
      label: `${cwdBaseName(conversation.cwd)} / resumed`,
      cwd: conversation.cwd,
      kind: 'claude',
      claudeSessionId: conversation.session_id,
    });
    const { order, enterMaximize } = useAppStore.getState();
    if (order.includes(record.id)) enterMaximize(record.id);
    focusPane(record.id);
  } catch {
    // The view is closed and nothing started; there is nothing to show.
  }
}
