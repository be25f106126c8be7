import type { Activity, SessionStatus } from '../store';

/** Exited, working (pulsing) or idle. */
export function StatusDot({ status, activity, title }: { status: SessionStatus; activity: Activity; title?: string }) {
  const look = status === 'exited' ? 'exited' : activity === 'working' ? 'working' : 'idle';
  return <span className={`status-dot status-dot-${look}`} title={title} />;
}
