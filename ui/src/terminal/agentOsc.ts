// Codex announces its state on screen: OSC 7501 ; state=idle|working|done:app=codex BEL,
// and state=clear when it exits. The pane's status follows it with no file
// round trip.
import type { Terminal } from '@xterm/xterm';
import { useAppStore, type AgentPhase } from '../store';

export const AGENT_OSC = 7501;

const ANNOUNCED: Record<string, AgentPhase | null> = { working: 'working', idle: 'idle', done: 'done', clear: null };

/** The state an OSC 7501 payload announces (null for "clear"), or undefined when it announces none. */
export function parseAgentOsc(data: string): AgentPhase | null | undefined {
  for (const field of data.split(':')) {
    const [key, value] = field.split('=', 2);
    if (key === 'state' && value !== undefined && Object.hasOwn(ANNOUNCED, value)) return ANNOUNCED[value];
  }
  return undefined;
}

/** Makes the pane's Codex status follow what the terminal announces; returns the function that stops it. */
export function watchAgentOsc(term: Terminal, id: string): () => void {
  const handler = term.parser.registerOscHandler(AGENT_OSC, (data) => {
    const phase = parseAgentOsc(data);
    const store = useAppStore.getState();
    const session = store.sessions[id];
    // Only a Codex pane speaks this; the sequence is consumed either way.
    if (phase === undefined || session?.kind !== 'codex') return true;
    if (phase === null) store.setAgentState(id, null);
    else if (session.agent?.state !== phase) store.setAgentState(id, { state: phase, sinceMs: Date.now(), detail: '', seen: false });
    return true;
  });
  return () => handler.dispose();
}
