import type { WheelEvent } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useAppStore, visiblePanes } from '../store';
import { focusPane } from '../terminal/paneFocus';
import { fullscreenTabs } from './arrange';
import { FocusPane } from './MaximizedView';
import { statusFields } from '../sessions/status';
import { StatusDot } from './StatusDot';

function Tab({ id, focused }: { id: string; focused: boolean }) {
  const session = useAppStore((s) => s.sessions[id]);
  if (!session) return null;
  const store = useAppStore.getState;
  return (
    <button
      className={`focus-tab${focused ? ' current' : ''}`}
      title={focused ? 'Click to exit fullscreen (Esc)' : `Switch to "${session.label}"`}
      onClick={() => {
        if (focused) store().exitFocus();
        else store().enterFullscreen(id);
        focusPane(id);
      }}
    >
      <StatusDot {...statusFields(session)} />
      <span>{session.label}</span>
    </button>
  );
}

// A mostly vertical wheel turn scrolls the strip sideways.
function scrollSideways(event: WheelEvent<HTMLDivElement>) {
  if (Math.abs(event.deltaY) > Math.abs(event.deltaX)) event.currentTarget.scrollLeft += event.deltaY;
}

/** One pane large, every visible pane as a tab below it. */
export function FullscreenView({ focusId }: { focusId: string }) {
  const tabs = useAppStore(useShallow((s) => fullscreenTabs(visiblePanes(s), focusId)));
  const exitFocus = useAppStore((s) => s.exitFocus);
  return (
    <div className="fullscreen-view">
      <FocusPane id={focusId} />
      <div className="tab-strip" onWheel={scrollSideways}>
        {tabs.map((id) => (
          <Tab key={id} id={id} focused={id === focusId} />
        ))}
        <button className="focus-tab grid-button" title="Back to grid (Esc)" onClick={exitFocus}>
          ⤡ Grid
        </button>
      </div>
    </div>
  );
}
