import { useShallow } from 'zustand/react/shallow';
import { useAppStore, visiblePanes } from '../store';
import { focusPane } from '../terminal/paneFocus';
import { PaneHost } from '../terminal/PaneHost';
import { PaneToolbar } from './PaneToolbar';
import { statusFields } from '../sessions/status';
import { StatusDot } from './StatusDot';

function SideCard({ id }: { id: string }) {
  const session = useAppStore((s) => s.sessions[id]);
  if (!session) return null;
  return (
    <div
      className="side-card"
      title={`Click to maximize "${session.label}"`}
      onClick={() => {
        useAppStore.getState().enterMaximize(id);
        focusPane(id);
      }}
    >
      <div className="side-card-title">
        <StatusDot {...statusFields(session)} />
        <span>{session.label}</span>
      </div>
      <div className="side-card-body">
        <PaneHost id={id} />
      </div>
    </div>
  );
}

/** The large pane of the maximized and fullscreen views. */
export function FocusPane({ id }: { id: string }) {
  return (
    <div className="focus-main">
      <PaneToolbar id={id} />
      <div className="pane-body">
        <PaneHost id={id} />
      </div>
    </div>
  );
}

/** One pane large, the other visible panes as live cards on the right. */
export function MaximizedView({ focusId }: { focusId: string }) {
  const others = useAppStore(useShallow((s) => visiblePanes(s).filter((id) => id !== focusId)));
  return (
    <div className="maximized-view">
      <FocusPane id={focusId} />
      <div className="side-column">
        {others.map((id) => (
          <SideCard key={id} id={id} />
        ))}
      </div>
    </div>
  );
}
