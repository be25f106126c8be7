import type { Activity, AgentState, SessionStatus } from '../store';
import { dotLook, dotTitle } from '../sessions/status';

interface Props {
  status: SessionStatus;
  activity: Activity;
  /** Start of the current burst of output. */
  busyStartedAt?: number | null;
  /** What the pane's agent reports, when it does. */
  agent?: AgentState | null;
  currentActivity?: string | null;
  /** The tooltip; by default the state in words (the agent's question when it asks one). */
  title?: string;
}

/** Exited, needs input (amber with a ring), failed, done, working (an amber arc) or idle. */
export function StatusDot({ title, ...fields }: Props) {
  const look = dotLook(fields);
  return (
    <span
      className={`status-dot status-dot-${look}`}
      title={title ?? dotTitle(fields)}
      data-look={look}
    />
  );
}
