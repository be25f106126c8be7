import type { MouseEvent } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { invoke } from '../bridge/bridge';
import { Logo } from '../layout/Logo';
import { useAppStore } from '../store';
import { breadcrumb } from './breadcrumb';
import { withKey } from '../layout/keyMap';

/** Pointer travel, in pixels, before a press on the strip becomes a window move. */
const DRAG_THRESHOLD = 4;
const ignore = () => {};

/**
 * A press that moves starts a window move (the window manager then follows
 * the pointer); a double-click maximizes or restores, as title bars do.
 * Waiting for the pointer to move leaves double-clicks to the page.
 */
function onStripPress(press: MouseEvent) {
  if (press.button !== 0 || (press.target as Element).closest('button')) return;
  const { screenX, screenY } = press;
  const onMove = (move: globalThis.MouseEvent) => {
    if (Math.hypot(move.screenX - screenX, move.screenY - screenY) < DRAG_THRESHOLD) return;
    stop();
    invoke('window_start_drag').catch(ignore);
  };
  const stop = () => {
    window.removeEventListener('mousemove', onMove);
    window.removeEventListener('mouseup', stop);
  };
  window.addEventListener('mousemove', onMove);
  window.addEventListener('mouseup', stop);
}

function onStripDoubleClick(event: MouseEvent) {
  if ((event.target as Element).closest('button')) return;
  invoke('window_toggle_maximize').catch(ignore);
}

function Breadcrumb() {
  const segments = useAppStore(useShallow(breadcrumb));
  return (
    <span className="breadcrumb">
      {segments.map((segment, i) => (
        <span key={i}>
          {i > 0 && <span className="breadcrumb-separator">/</span>}
          <span className={i === segments.length - 1 ? 'breadcrumb-current' : undefined}>{segment}</span>
        </span>
      ))}
    </span>
  );
}

/** The strip above the panes: it moves the window and says where the user is. */
export function TitleStrip() {
  const sidebarCollapsed = useAppStore((s) => s.sidebarCollapsed);
  return (
    <header
      className="title-strip"
      title="Drag this strip to move the window"
      onMouseDown={onStripPress}
      onDoubleClick={onStripDoubleClick}
    >
      {sidebarCollapsed && (
        <>
          <span className="title-strip-gap" />
          <button
            className="show-sidebar"
            title={withKey('Show sidebar', 'toggleSidebar')}
            onClick={() => useAppStore.getState().toggleSidebar()}
          >
            <Logo size={16} /> Nolvi
          </button>
        </>
      )}
      <Breadcrumb />
    </header>
  );
}
