import { useCallback, useRef, useState, type HTMLAttributes, type MouseEvent } from 'react';
import { confirm } from '../bridge/dialogs';
import { shortPath } from '../sessions/paths';
import { canReview, requestReview } from '../sessions/reviewRequests';
import { useAppStore } from '../store';
import { PaneBadge } from '../terminal/PaneBadge';
import { focusPane, whenKeyboardDropped } from '../terminal/paneFocus';
import { PaneProgressBar, PaneSubtitle } from '../terminal/ProgramStatus';
import { ColorMenu } from './ColorMenu';
import { ContextMenu, type MenuItem } from './ContextMenu';
import { RenameField } from './RenameField';
import { dotLook, statusFields } from '../sessions/status';
import { StatusDot } from './StatusDot';
import { toolbarTint } from './tint';
import { useHomeFolder } from './home';
import { labelParts } from './paneLabel';

interface Props {
  id: string;
  /** The split button exists only in the manual view. */
  onSplit?: () => void;
  /** Drag-handle attributes and listeners of the surrounding view. */
  handle?: HTMLAttributes<HTMLDivElement>;
}

/** Keeps a button's press from starting the toolbar's drag. */
const noDrag = (event: { stopPropagation(): void }) => event.stopPropagation();

/** A tag shape: a pane without a colour tag, asking for one. */
function TagIcon() {
  return (
    <svg width="13" height="13" viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth="1.4" strokeLinejoin="round" aria-hidden="true">
      <path d="M2.5 2.5h5.2l6 6-5.2 5.2-6-6z" />
      <circle cx="5.4" cy="5.4" r="1" fill="currentColor" stroke="none" />
    </svg>
  );
}

/** The label, its folder part first to give way, so a narrow pane still shows its own name. */
function PaneLabel({ label, title, onDoubleClick }: { label: string; title: string; onDoubleClick(): void }) {
  const { folder, own } = labelParts(label);
  return (
    <span className="pane-label" title={title} onDoubleClick={onDoubleClick}>
      {folder && <span className="pane-label-folder">{folder}</span>}
      <span className="pane-label-own">{own}</span>
    </span>
  );
}

/** Name, state and buttons above a pane; in a narrow pane the buttons but close fold into "⋯". */
export function PaneToolbar({ id, onSplit, handle }: Props) {
  const session = useAppStore((s) => s.sessions[id]);
  const maximized = useAppStore((s) => s.focusMode === 'maximized' && s.focusId === id);
  const fullscreen = useAppStore((s) => s.focusMode === 'fullscreen' && s.focusId === id);
  const active = useAppStore((s) => s.activeId === id);
  const home = useHomeFolder();
  const [renaming, setRenaming] = useState(false);
  const [colorsOpen, setColorsOpen] = useState(false);
  const [more, setMore] = useState<{ x: number; y: number } | null>(null);
  const colorButton = useRef<HTMLButtonElement>(null);
  const moreButton = useRef<HTMLButtonElement>(null);
  const colorAnchor = useRef<HTMLElement | null>(null);
  const closeColors = useCallback(() => setColorsOpen(false), []);
  const closeMore = useCallback(() => setMore(null), []);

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
    whenKeyboardDropped(() => focusPane(id));
  };
  const commitRename = (text: string) => {
    endRename();
    const label = text.trim();
    if (label && label !== session.label) void store().rename(id, label);
  };
  const toggleMaximize = () => {
    if (maximized) store().exitFocus();
    else store().enterMaximize(id);
    focusPane(id);
  };
  const toggleFullscreen = () => {
    if (fullscreen) store().exitFocus();
    else store().enterFullscreen(id);
    focusPane(id);
  };
  const openColors = (anchor: HTMLElement) => {
    colorAnchor.current = anchor;
    setColorsOpen((open) => !open);
  };
  const openMore = (event: MouseEvent<HTMLButtonElement>) => {
    const box = event.currentTarget.getBoundingClientRect();
    setMore({ x: box.right - 180, y: box.bottom + 4 });
  };
  const maximizeTitle = maximized ? 'Back to grid view' : 'Maximize (one big + side panel)';
  const fullscreenTitle = fullscreen ? 'Back to grid view' : 'Fullscreen (one big + tabs below)';
  const review = () => requestReview({ kind: 'review', paneId: id });
  const inGit = canReview(session);
  const folded: MenuItem[] = [
    ...(inGit ? [{ label: 'Review changes', run: review }] : []),
    { label: 'Color tag…', run: () => moreButton.current && openColors(moreButton.current) },
    ...(onSplit ? [{ label: 'Split right', run: onSplit }] : []),
    { label: maximizeTitle, run: toggleMaximize },
    { label: fullscreenTitle, run: toggleFullscreen },
    { label: 'Rename', run: () => setRenaming(true) },
  ];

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
        <PaneLabel
          label={session.label}
          title={`${session.label}\n${shortPath(session.cwd, home)} • right-click or double-click to rename`}
          onDoubleClick={() => setRenaming(true)}
        />
      )}
      {session.machine !== undefined && (
        <span className="pane-badge pane-machine" title={`Runs on ${session.machine}`}>
          {session.machine}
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
      {inGit && (
        <button className="pane-button pane-fold pane-review" title="Review changes" onPointerDown={noDrag} onClick={review}>
          ±
        </button>
      )}
      <button
        ref={colorButton}
        className="pane-button pane-fold"
        title="Color tag"
        onPointerDown={noDrag}
        onClick={() => colorButton.current && openColors(colorButton.current)}
      >
        {session.color ? <span className="color-dot" style={{ background: session.color }} /> : <TagIcon />}
      </button>
      {onSplit && (
        <button className="pane-button pane-fold" title="Split right" onPointerDown={noDrag} onClick={onSplit}>
          ⊟
        </button>
      )}
      <button className="pane-button pane-fold" title={maximizeTitle} onPointerDown={noDrag} onClick={toggleMaximize}>
        {maximized ? '▦' : '⤢'}
      </button>
      <button className="pane-button pane-fold" title={fullscreenTitle} onPointerDown={noDrag} onClick={toggleFullscreen}>
        {fullscreen ? '▦' : '⛶'}
      </button>
      <button
        ref={moreButton}
        className="pane-button pane-more"
        title="More"
        aria-haspopup="menu"
        onPointerDown={noDrag}
        onClick={openMore}
      >
        ⋯
      </button>
      <button className="pane-button pane-kill" title="Kill session" onPointerDown={noDrag} onClick={() => void kill()}>
        ×
      </button>
      <PaneProgressBar id={id} />
      {more && <ContextMenu x={more.x} y={more.y} items={folded} close={closeMore} />}
      {colorsOpen && colorAnchor.current && (
        <ColorMenu
          anchor={colorAnchor.current}
          current={session.color}
          choose={(color) => {
            store().setPaneColor(id, color);
            closeColors();
          }}
          close={closeColors}
        />
      )}
    </div>
  );
}
