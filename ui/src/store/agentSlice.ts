// What each pane's agent reports about itself. Every source (the hook folder's
// push, its poll, a Codex screen) lands here; the sessions layer watches the
// changes for notifications and the window title.
import { patchSessions, type Slice } from './slice';
import type { AgentActions, AgentState } from './types';

const inTurn = (a: AgentState | null) => a !== null && (a.state === 'working' || a.state === 'needs_input');

/** When the turn `next` belongs to or ends began, as far as `current` tells. */
function turnStart(current: AgentState | null, next: AgentState): number | undefined {
  const running = inTurn(current) ? (current?.turnSinceMs ?? current?.sinceMs) : undefined;
  if (inTurn(next)) return running ?? next.sinceMs;
  return next.state === 'done' || next.state === 'failed' ? running : undefined;
}

export const agentSlice: Slice<AgentActions> = (set, get) => ({
  setAgentState(id, agent) {
    const current = get().sessions[id]?.agent ?? null;
    // Reports repeat (push and poll read the same file; a Codex turn ends on
    // screen and in its notify program): the same state keeps whether the user
    // has already seen it.
    if (current && agent && current.state === agent.state) {
      if (current.sinceMs === agent.sinceMs && current.detail === agent.detail) return;
      agent = { ...agent, seen: current.seen, turnSinceMs: current.turnSinceMs };
    } else if (agent) {
      const since = turnStart(current, agent);
      agent = { ...agent, ...(since !== undefined ? { turnSinceMs: since } : {}) };
    }
    patchSessions(set, new Map([[id, { agent }]]));
  },

  markAgentSeen(id) {
    const agent = get().sessions[id]?.agent;
    if (agent && !agent.seen) patchSessions(set, new Map([[id, { agent: { ...agent, seen: true } }]]));
  },
});
