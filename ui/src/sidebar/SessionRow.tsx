import { useRef, useState, type CSSProperties, type MouseEvent } from 'react';
import { useSortable } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { confirm } from '../bridge/dialogs';
import { useHomeFolder } from '../layout/home';
import { RenameField } from '../layout/RenameField';
import { shortPath } from '../sessions/paths';
import { StatusDot } from '../layout/StatusDot';
import { statusFields } from '../sessions/status';
import { useShallow } from 'zustand/react/shallow';
import { groupKey, useAppStore } from '../store';
import { focusPane, whenKeyboardDropped } from '../terminal/paneFocus';
import { ContextMenu } from '../layout/ContextMenu';
import { canReview, requestReview } from '../sessions/reviewRequests';
import { TerminalIcon, WorktreeIcon } from './icons';
import { sessionMenu } from './menus';
import { countRender } from './renderCount';
import { ROW_SLIDE, dragId, indent } from './treeDnd';

async function killAfterAsking(id: string, label: string): Promise<void> {
  if (await confirm(`Kill "${label}"?`)) await useAppStore.getState().kill(id);
}

/** Shows the session's pane and gives it the keyboard: activates it, follows the focus mode and selects its group when needed. */
function reveal(id: string) {
  const s = useAppStore.getState();
  const session = s.sessions[id];
  if (!session) return;
  s.setActive(id);
  if (s.focusMode === 'fullscreen') s.enterFullscreen(id);
  else if (s.focusMode === 'maximized') s.enterMaximize(id);
  const key = groupKey(session, s.folders);
  if (s.gridScope === 'current' && s.treeSelectionId !== key) s.setTreeSelection(key);
  focusPane(id);
}

/** The session's folder when it is filed in one that exists. */
function filedIn(id: string): string | null {
  const s = useAppStore.getState();
  const session = s.sessions[id];
  const key = session ? groupKey(session, s.folders) : null;
  return key && s.folders.some((f) => f.id === key) ? key : null;
}

/** What a dragged session looks like under the pointer. */
export function SessionPreview({ id }: { id: string }) {
  const session = useAppStore((s) => s.sessions[id]);
  if (!session) return null;
  return (
    <div className="sb-preview">
      <StatusDot {...statusFields(session)} />
      <TerminalIcon />
      <span className="sb-label">{session.label}</span>
    </div>
  );
}

export function SessionRow({ id, depth }: { id: string; depth: number }) {
  countRender();
  // Only the fields the row shows: statistics polled in the background leave it alone.
  const session = useAppStore(
    useShallow((s) => {
      const r = s.sessions[id];
      return (
        r && {
          id,
          label: r.label,
          cwd: r.cwd,
          status: r.status,
          activity: r.activity,
          // Only read while a question is open (output then means it was answered).
          busyStartedAt: r.agent?.state === 'needs_input' ? r.busyStartedAt : undefined,
          agent: r.agent,
          color: r.color,
          inGit: canReview(r),
          worktree: !!r.worktreeOf,
          branch: r.gitBranch,
        }
      );
    }),
  );
  const active = useAppStore((s) => s.activeId === id);
  const home = useHomeFolder();
  const [renaming, setRenaming] = useState(false);
  const row = useRef<HTMLDivElement | null>(null);
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({
    id: dragId({ kind: 'session', id }),
    transition: ROW_SLIDE,
  });
  if (!session) return null;

  const style: CSSProperties = {
    ...indent(depth),
    transform: CSS.Translate.toString(transform),
    transition,
    visibility: isDragging ? 'hidden' : undefined,
  };
  const endRename = () => {
    setRenaming(false);
    whenKeyboardDropped(() => row.current?.focus());
  };
  const commitRename = (text: string) => {
    endRename();
    const label = text.trim();
    if (label && label !== session.label) void useAppStore.getState().rename(id, label);
  };
  const openMenu = (event: MouseEvent) => {
    event.preventDefault();
    setMenu({ x: event.clientX, y: event.clientY });
  };
  const items = menu
    ? sessionMenu(filedIn(id), useAppStore.getState().folders, session.inGit).map((entry) => ({
        label: entry.label,
        danger: entry.danger,
        run: () => {
          const s = useAppStore.getState();
          const a = entry.action;
          if (a.act === 'rename') setRenaming(true);
          else if (a.act === 'unfile') s.setSessionFolder(id, null);
          else if (a.act === 'moveTo') s.setSessionFolder(id, a.folderId);
          else if (a.act === 'kill') void killAfterAsking(id, session.label);
          else if (a.act === 'review') requestReview({ kind: 'review', paneId: id });
        },
      }))
    : [];

  return (
    <div
      ref={(element) => {
        setNodeRef(element);
        row.current = element;
      }}
      className={`sb-row sb-session${active ? ' active' : ''}`}
      style={style}
      data-session-row={id}
      {...attributes}
      {...listeners}
      onClick={() => reveal(id)}
      onKeyDown={(event) => {
        if (renaming || event.target !== event.currentTarget) return;
        if (event.key === 'Enter' || event.key === ' ') {
          event.preventDefault();
          reveal(id);
        } else if (event.key === 'F2') {
          event.preventDefault();
          setRenaming(true);
        }
      }}
      onDoubleClick={() => setRenaming(true)}
      onContextMenu={openMenu}
    >
      {/* Where a group row has its twisty: the row's dot lines up with its sibling groups' icons. */}
      <span className="sb-twisty-space" />
      <StatusDot status={session.status} activity={session.activity} busyStartedAt={session.busyStartedAt} agent={session.agent} />
      <TerminalIcon />
      {renaming ? (
        <RenameField initial={session.label} commit={commitRename} cancel={endRename} />
      ) : (
        <span className="sb-label" title={`${session.label}\n${shortPath(session.cwd, home)}`}>
          {session.label}
        </span>
      )}
      {session.worktree && (
        <span className="sb-worktree" title={`In a worktree of its own${session.branch ? ` (branch ${session.branch})` : ''}`} data-worktree-mark="">
          <WorktreeIcon />
        </span>
      )}
      {session.color && <span className="sb-color" style={{ background: session.color }} />}
      <button
        className="sb-row-button sb-kill"
        title="Kill"
        onPointerDown={(e) => e.stopPropagation()}
        onClick={(e) => {
          e.stopPropagation();
          void killAfterAsking(id, session.label);
        }}
      >
        ×
      </button>
      {menu && <ContextMenu x={menu.x} y={menu.y} items={items} close={() => setMenu(null)} />}
    </div>
  );
}
