import { useState } from 'react';
import { useAppStore } from '../store';

/** Over the last screen of a session that ended without its program ending it: why, and a way to start it again. */
export function SessionEndedBar({ id }: { id: string }) {
  const reason = useAppStore((s) => s.sessions[id]?.endedBecause ?? '');
  const resumes = useAppStore((s) => !!(s.sessions[id]?.claudeSessionId ?? s.sessions[id]?.codexSessionId));
  const [starting, setStarting] = useState(false);
  const start = () => {
    setStarting(true);
    void useAppStore
      .getState()
      .retry(id)
      .finally(() => setStarting(false));
  };
  return (
    <div className="session-ended" role="status">
      <span className="session-ended-text" title={reason}>
        Session ended: {reason}.{resumes && ' Starting again resumes the conversation.'}
      </span>
      <button type="button" className="accent-button" onClick={start} disabled={starting}>
        {starting ? 'Starting…' : 'Start again'}
      </button>
    </div>
  );
}
