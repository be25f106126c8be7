import { useState } from 'react';
import { useAppStore } from '../store';
import { describeEnding } from './ending';
import { focusPane } from './paneFocus';

/** Starts the pane's program again in its place and gives the new terminal the keyboard. */
export async function restartPane(id: string): Promise<void> {
  const started = await useAppStore.getState().restart(id);
  if (started) focusPane(started);
}

/** Buttons of a pane whose program is not running: start it again, or close the pane. */
export function RestartOrClose({ id, restartText, primary = true }: { id: string; restartText: string; primary?: boolean }) {
  const [busy, setBusy] = useState(false);
  const restart = () => {
    setBusy(true);
    void restartPane(id).finally(() => setBusy(false));
  };
  return (
    <>
      <button type="button" className={`pane-exit-button${primary ? ' primary' : ''}`} onClick={restart} disabled={busy}>
        {busy ? 'Starting…' : restartText}
      </button>
      <button type="button" className="pane-exit-button" onClick={() => void useAppStore.getState().kill(id)} disabled={busy}>
        Close
      </button>
    </>
  );
}

/** Under a terminal whose program has ended: how it ended, Restart and Close. */
export function PaneExitBar({ id }: { id: string }) {
  const ending = useAppStore((s) => s.sessions[id]?.ending);
  return (
    <div className="pane-exit-bar" role="status">
      <span className="pane-exit-text">{describeEnding(ending)}</span>
      <RestartOrClose id={id} restartText="Restart" />
    </div>
  );
}
