import { useCallback, useRef, useState, type HTMLAttributes } from 'react';
import { confirm } from '../bridge/dialogs';
import { useAppStore } from '../store';
import { PaneBadge } from '../terminal/PaneBadge';
import { focusPane } from '../terminal/paneFocus';
import { PaneProgressBar, PaneSubtitle } from '../terminal/ProgramStatus';
import { ColorMenu } from './ColorMenu';
import { RenameField } from './RenameField';
import { dotLook, statusFields } from '../sessions/status';
import { StatusDot } from './StatusDot';
import { toolbarTint } from './tint';

interface Props {
  id: string;
  /** The split button exists only in the manual view. */
  onSplit?: () => void;
  /** Drag-handle attributes and listeners of the surrounding view. */
  handle?: HTMLAttributes<HTMLDivElement>;
}

/** Name, state and buttons above a pane. */
export function PaneToolbar({ id, onSplit, handle }: Props) {
  const session = useAppStore((s) => s.sessions[id]);
  const maximized = useAppStore((s) => s.focusMode === 'maximized' && s.focusId === id);
  const fullscreen = useAppStore((s) => s.focusMode === 'fullscreen' && s.focusId === id);
  const active = useAppStore((s) => s.activeId === id);
  const [renaming, setRenaming] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const colorButton = useRef<HTMLButtonElement>(null);
  const closeMenu = useCallback(() => setMenuOpen(false), []);

  if (!session) {
    return (
      <div className="pane-toolbar" {...handle}>
        <span className="pane-label">Unknown session {id}</span>
      </div>
    );
  }

  const store = useAppStore.getState;
  const kill = async () => {
    if (await confirm(`Kill "${session.label}"?`)) await store().kill(id);
  };
  const endRename = () => {
    setRenaming(false);
    focusPane(id);
  };
  const commitRename = (text: string) => {
    endRename();
    const label = text.trim();
    if (label && label !== session.label) void store().rename(id, label);
  };
  const focusMode = (enter: boolean, mode: 'enterMaximize' | 'enterFullscreen') => {
    if (enter) store()[mode](id);
    else store().exitFocus();
    focusPane(id);
  };

  return (
    <div
      className={`pane-toolbar${active ? ' active' : ''}`}
      style={toolbarTint(session.color)}
      {...handle}
      onMouseDown={() => store().setActive(id)}
      // A click on the title bar, as on a window's, puts the keyboard into its pane.
      onClick={(event) => {
        if (!renaming && !(event.target as Element).closest('button, input')) focusPane(id);
      }}
      onContextMenu={(event) => {
        event.preventDefault();
        setRenaming(true);
      }}
    >
      <StatusDot {...statusFields(session)} />
      {renaming ? (
        <RenameField initial={session.label} commit={commitRename} cancel={endRename} />
      ) : (
        <span
          className="pane-label"
          title={`${session.cwd} • right-click or double-click to rename`}
          onDoubleClick={() => setRenaming(true)}
        >
          {session.label}
        </span>
      )}
      <PaneSubtitle id={id} />
      {dotLook(session) === 'needs_input' ? (
        <span className="pane-activity pane-needs-input" title={session.agent?.detail || 'Needs your input'}>
          · {session.agent?.detail || 'Needs your input'}
        </span>
      ) : (
        session.currentActivity && (
          <span className="pane-activity" title={session.currentActivity}>
            · {session.currentActivity}
          </span>
        )
      )}
      <span className="pane-toolbar-spacer" />
      <PaneBadge id={id} />
      <button
        ref={colorButton}
        className="pane-button"
        title="Color tag"
        onPointerDown={(e) => e.stopPropagation()}
        onClick={() => setMenuOpen((open) => !open)}
      >
        <span className={`color-dot${session.color ? '' : ' none'}`} style={{ background: session.color ?? undefined }} />
      </button>
      {onSplit && (
        <button className="pane-button" title="Split right" onPointerDown={(e) => e.stopPropagation()} onClick={onSplit}>
          ⊟
        </button>
      )}
      <button
        className="pane-button"
        title={maximized ? 'Back to grid view' : 'Maximize (one big + side panel)'}
        onPointerDown={(e) => e.stopPropagation()}
        onClick={() => focusMode(!maximized, 'enterMaximize')}
      >
        {maximized ? '▦' : '⤢'}
      </button>
      <button
        className="pane-button"
        title={fullscreen ? 'Back to grid view' : 'Fullscreen (one big + tabs below)'}
        onPointerDown={(e) => e.stopPropagation()}
        onClick={() => focusMode(!fullscreen, 'enterFullscreen')}
      >
        {fullscreen ? '▦' : '⛶'}
      </button>
      <button
        className="pane-button pane-kill"
        title="Kill session"
        onPointerDown={(e) => e.stopPropagation()}
        onClick={() => void kill()}
      >
        ×
      </button>
      <PaneProgressBar id={id} />
      {menuOpen && colorButton.current && (
        <ColorMenu
          anchor={colorButton.current}
          current={session.color}
          choose={(color) => {
            store().setPaneColor(id, color);
            closeMenu();
          }}
          close={closeMenu}
        />
      )}
    </div>
  );
}
