import { useEffect, useRef, useState } from 'react';
import { useAppStore } from '../store';
import { PaneExitBar } from './PaneExitBar';
import { PaneSearchBar } from './PaneSearchBar';
import { PaneView } from './historyFill';
import type { PaneTerminal } from './paneTerminal';
import './terminal.css';

/** One session's live terminal; created once per session and moved between hosts. */
export function TerminalView({ id }: { id: string }) {
  const container = useRef<HTMLDivElement>(null);
  const [pane, setPane] = useState<PaneTerminal | null>(null);
  const fontFamily = useAppStore((s) => s.settings.fontFamily);
  const fontSize = useAppStore((s) => s.settings.fontSize);
  const accent = useAppStore((s) => s.settings.accent);
  const searchOpen = useAppStore((s) => s.searchVisibleFor === id);
  const exited = useAppStore((s) => s.sessions[id]?.status === 'exited');
  // A pane of another machine that is out of reach keeps its screen and says so.
  const away = useAppStore((s) => {
    const machine = s.sessions[id]?.machine;
    const state = machine === undefined ? 'connected' : s.machines[machine]?.state;
    return state === 'connected' ? null : state === 'failed' ? `${machine} is not connected` : 'reconnecting…';
  });

  useEffect(() => {
    const kind = useAppStore.getState().sessions[id]?.kind ?? 'shell';
    const view = new PaneView(container.current!, id, kind, setPane);
    return () => view.dispose();
  }, [id]);

  useEffect(() => {
    pane?.applyLook({ fontFamily, fontSize, accent });
  }, [pane, fontFamily, fontSize, accent]);

  return (
    <div className={`terminal-view${exited ? ' exited' : ''}`}>
      <div ref={container} className="terminal-container" />
      {pane && searchOpen && <PaneSearchBar pane={pane} />}
      {exited && <PaneExitBar id={id} />}
      {away && !exited && <div className="pane-away">{away}</div>}
    </div>
  );
}
