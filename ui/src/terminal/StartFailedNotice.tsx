import { useState } from 'react';
import { useAppStore } from '../store';

/** The pane of a session whose program could not start: why, and a way to try again. */
export function StartFailedNotice({ id }: { id: string }) {
  const reason = useAppStore((s) => s.sessions[id]?.startError ?? '');
  const conversation = useAppStore((s) => s.sessions[id]?.claudeSessionId ?? s.sessions[id]?.codexSessionId ?? '');
  const [trying, setTrying] = useState(false);
  const retry = () => {
    setTrying(true);
    void useAppStore
      .getState()
      .retry(id)
      .finally(() => setTrying(false));
  };
  return (
    <div className="start-failed" role="alert">
      <div className="start-failed-title">This session could not start</div>
      <div className="start-failed-reason" title={reason}>
        {reason}
      </div>
      <div className="start-failed-hint">
        Install the program or add its folder to PATH, then try again.
        {conversation && ' The conversation is kept and resumes when it starts.'}
      </div>
      <button type="button" className="accent-button" onClick={retry} disabled={trying}>
        {trying ? 'Starting…' : 'Retry'}
      </button>
    </div>
  );
}
