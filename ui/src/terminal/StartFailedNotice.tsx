import { useState } from 'react';
import { chooseFolder } from '../bridge/dialogs';
import { useAppStore, type StartProblem } from '../store';
import { focusPane } from './paneFocus';
import { RestartOrClose } from './PaneExitBar';

const SAYS: Readonly<Record<StartProblem, { title: string; hint: string }>> = {
  program: {
    title: 'This session could not start',
    hint: 'Install the program or add its folder to PATH, then try again.',
  },
  folder: {
    title: 'The folder of this conversation is gone',
    hint: 'Claude Code resumes a conversation only in the folder it ran in. Bring the folder back and try again, or continue the conversation in another folder.',
  },
  resume: {
    title: 'Claude Code could not resume this conversation',
    hint: 'It is not started again on its own, not even at the next start. Try again once the cause is fixed.',
  },
};

/** The pane of a session whose program could not start or resume: why, and what the user can do. */
export function StartFailedNotice({ id }: { id: string }) {
  const reason = useAppStore((s) => s.sessions[id]?.startError ?? '');
  const problem = useAppStore((s) => s.sessions[id]?.startProblem ?? 'program');
  const conversation = useAppStore((s) => s.sessions[id]?.claudeSessionId ?? s.sessions[id]?.codexSessionId ?? '');
  const [moving, setMoving] = useState(false);
  const says = SAYS[problem];
  const moveConversation = async () => {
    const folder = await chooseFolder().catch(() => null);
    if (!folder) return;
    setMoving(true);
    const started = await useAppStore.getState().continueInFolder(id, folder);
    setMoving(false);
    if (started) focusPane(started);
  };
  return (
    <div className="start-failed" role="alert">
      <div className="start-failed-title">{says.title}</div>
      <div className="start-failed-reason" title={reason}>
        {reason}
      </div>
      <div className="start-failed-hint">
        {says.hint}
        {conversation && problem === 'program' && ' The conversation is kept and resumes when it starts.'}
      </div>
      <div className="start-failed-buttons">
        {problem === 'folder' && (
          <button type="button" className="pane-exit-button primary" onClick={() => void moveConversation()} disabled={moving}>
            Choose folder…
          </button>
        )}
        <RestartOrClose id={id} restartText="Retry" primary={problem !== 'folder'} />
      </div>
    </div>
  );
}
