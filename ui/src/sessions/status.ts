// What a pane's status dot shows, from its agent's reports and its output.
// Pure: the views, the window title and the sidebar's counts all derive from it.
import type { AgentPhase, AgentState, AppState, SessionRecord } from '../store/types';

export type DotLook = 'exited' | 'needs_input' | 'failed' | 'done' | 'working' | 'idle';

type StatusFields = Pick<SessionRecord, 'status' | 'activity' | 'busyStartedAt' | 'agent'>;

/**
 * Output that starts this long after a question was asked is the agent at work
 * again (the question was answered in the terminal, and the hooks report only
 * when the tool finishes); output sooner than that is the question being drawn.
 */
export const ANSWER_GRACE_MS = 1500;

export function dotLook(r: StatusFields): DotLook {
  if (r.status === 'exited') return 'exited';
  const agent = r.agent;
  const outputSince = r.activity === 'working' ? (r.busyStartedAt ?? null) : null;
  if (agent?.state === 'needs_input') {
    return outputSince !== null && outputSince > agent.sinceMs + ANSWER_GRACE_MS ? 'working' : 'needs_input';
  }
  if (agent && !agent.seen && (agent.state === 'done' || agent.state === 'failed')) return agent.state;
  return r.activity === 'working' ? 'working' : 'idle';
}

/** The dot's tooltip. */
export function dotTitle(r: StatusFields & Pick<SessionRecord, 'currentActivity'>): string {
  const look = dotLook(r);
  const detail = r.agent?.detail ?? '';
  switch (look) {
    case 'needs_input':
      return detail || 'Needs your input';
    case 'done':
      return detail ? `Done: ${detail}` : 'Done';
    case 'failed':
      return detail ? `Failed: ${detail}` : 'Failed';
    case 'working':
      return r.currentActivity || 'working';
    default:
      return look;
  }
}

/** Panes waiting for the user, per workspace id (workspaces without any are absent). */
export function needsInputByWorkspace(s: Pick<AppState, 'sessions'>): Record<string, number> {
  const counts: Record<string, number> = {};
  for (const r of Object.values(s.sessions)) {
    if (dotLook(r) === 'needs_input') counts[r.workspaceId] = (counts[r.workspaceId] ?? 0) + 1;
  }
  return counts;
}

/** Panes waiting for the user in the workspace (every workspace when none is named). */
export function needsInputCount(s: Pick<AppState, 'sessions'>, workspaceId?: string): number {
  const counts = needsInputByWorkspace(s);
  if (workspaceId !== undefined) return counts[workspaceId] ?? 0;
  return Object.values(counts).reduce((a, b) => a + b, 0);
}

export function windowTitle(waiting: number): string {
  return waiting > 0 ? `(${waiting}) Nolvi` : 'Nolvi';
}

const PHASES: readonly string[] = ['working', 'needs_input', 'done', 'failed', 'ended', 'idle'] satisfies AgentPhase[];

/**
 * The agent state a "pane:state" payload (or a `read_pane_state` answer)
 * describes, or undefined when it says nothing about the state.
 */
export function agentStateOf(payload: { state?: unknown; since_ms?: unknown; detail?: unknown }): AgentState | undefined {
  if (typeof payload.state !== 'string' || !PHASES.includes(payload.state)) return undefined;
  return {
    state: payload.state as AgentPhase,
    sinceMs: typeof payload.since_ms === 'number' ? payload.since_ms : 0,
    detail: typeof payload.detail === 'string' ? payload.detail : '',
    seen: false,
  };
}

/** A change of agent state that deserves a desktop notification. */
export type Announcement = 'needs_input' | 'done';

/** Reports older than this are history (a poll finding an old file), not news. */
export const FRESH_MS = 60_000;

/** Whether going from `before` to `after` is a new question or a finished turn the user should hear about. */
export function announcement(before: AgentState | null | undefined, after: AgentState | null | undefined, now: number): Announcement | null {
  if (!after || now - after.sinceMs > FRESH_MS) return null;
  if (after.state !== 'needs_input' && after.state !== 'done') return null;
  if (before && before.state === after.state) return null;
  return after.state;
}

/** The fields of a session that its status dot reads. */
export function statusFields(r: SessionRecord): StatusFields & Pick<SessionRecord, 'currentActivity'> {
  return {
    status: r.status,
    activity: r.activity,
    busyStartedAt: r.busyStartedAt,
    agent: r.agent,
    currentActivity: r.currentActivity,
  };
}
