import { useRef, useState, type CSSProperties, type MouseEvent } from 'react';
import { useDroppable } from '@dnd-kit/core';
import { useSortable } from '@dnd-kit/sortable';
import { invoke } from '../bridge/bridge';
import { confirm, message } from '../bridge/dialogs';
import { RenameField } from '../layout/RenameField';
import { branchKey, isEmptyFolder, sessionCount, type TreeGroup } from '../layout/sessionTree';
import { useHomeFolder } from '../layout/home';
import { shortPath } from '../sessions/paths';
import { spawnInCwd, spawnOnMachine } from '../sessions/spawnInCwd';
import { useAppStore } from '../store';
import { whenKeyboardDropped } from '../terminal/paneFocus';
import { ContextMenu } from '../layout/ContextMenu';
import { BranchIcon, Chevron, FolderIcon, MachineIcon } from './icons';
import { requestReview } from '../sessions/reviewRequests';
import { folderMenu, projectMenu, type MenuEntry } from './menus';
import { createFolder, takeRenameRequest } from './newFolder';
import { countRender } from './renderCount';
import { ROW_SLIDE, dragId, indent, parseDragId } from './treeDnd';

/** "+" on a group: Claude, or a shell with Shift; a folder files the new session. */
async function spawnInGroup(group: TreeGroup, shell: boolean) {
  const kind = shell ? 'shell' : 'claude';
  if (group.kind === 'machine') {
    await spawnOnMachine(kind, group.label);
    return;
  }
  if (group.kind !== 'folder') {
    await spawnInCwd(kind, group.spawnCwd);
    return;
  }
  const id = await spawnInCwd(kind, useAppStore.getState().currentCwd || group.spawnCwd);
  if (!id) return;
  const s = useAppStore.getState();
  s.setSessionFolder(id, group.id);
  s.setCollapsed(group.id, false);
}

/** `git worktree prune` in the project, and what it forgot. */
async function pruneWorktrees(repo: string) {
  try {
    const answer = await invoke<{ pruned: string[] }>('git_worktree_prune', { repo });
    const list = answer.pruned;
    await message(list.length ? `Forgot ${list.length} vanished worktree${list.length === 1 ? '' : 's'}:\n\n${list.join('\n')}` : 'No worktree had vanished.');
  } catch (error) {
    await message(`Failed to prune worktrees:\n\n${String(error)}`);
  }
}

const GroupIcon = ({ group }: { group: TreeGroup }) => (group.kind === 'machine' ? <MachineIcon /> : <FolderIcon />);

/** What a dragged group looks like under the pointer. */
export function GroupPreview({ group }: { group: TreeGroup }) {
  return (
    <div className="sb-preview">
      <GroupIcon group={group} />
      <span className="sb-label">{group.label}</span>
    </div>
  );
}

export function GroupRow({ group, depth }: { group: TreeGroup; depth: number }) {
  countRender();
  const collapsed = useAppStore((s) => !!s.collapsed[group.id]);
  const selected = useAppStore((s) => s.treeSelectionId === group.id);
  const [renaming, setRenaming] = useState(() => takeRenameRequest(group.id));
  const grip = useRef<HTMLSpanElement>(null);
  const home = useHomeFolder();
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({
    id: dragId({ kind: 'group', id: group.id }),
    transition: ROW_SLIDE,
  });
  const count = sessionCount(group);
  const folder = group.kind === 'folder';
  const style: CSSProperties = {
    ...indent(depth),
    transform: transform ? `translate3d(0, ${Math.round(transform.y)}px, 0)` : undefined,
    transition,
    opacity: isDragging ? 0.45 : undefined,
  };

  const endRename = () => {
    setRenaming(false);
    whenKeyboardDropped(() => grip.current?.focus());
  };
  const commitRename = (text: string) => {
    endRename();
    const name = text.trim();
    if (name && name !== group.label) useAppStore.getState().renameFolder(group.id, name);
  };
  const openMenu = (event: MouseEvent) => {
    event.preventDefault();
    if (group.kind !== 'playground') setMenu({ x: event.clientX, y: event.clientY });
  };
  const entries: MenuEntry[] = !menu ? [] : folder ? folderMenu(isEmptyFolder(group)) : projectMenu();
  const items = entries.map((entry) => ({
    label: entry.label,
    danger: entry.danger,
    run: () => {
      const a = entry.action;
      if (a.act === 'rename') setRenaming(true);
      else if (a.act === 'newSubFolder') createFolder(group.id);
      else if (a.act === 'deleteFolder')
        void confirm(`Delete folder "${group.label}"?`).then((yes) => yes && useAppStore.getState().deleteFolder(group.id));
      else if (a.act === 'newWorktree') requestReview({ kind: 'newWorktree', agent: a.agent, repo: group.spawnCwd });
      else if (a.act === 'pruneWorktrees') void pruneWorktrees(group.spawnCwd);
    },
  }));

  return (
    <div
      ref={setNodeRef}
      className={`sb-row sb-group sb-${group.kind}${selected ? ' selected' : ''}`}
      style={style}
      data-group-row={group.id}
      onClick={() => !selected && useAppStore.getState().setTreeSelection(group.id)}
      onContextMenu={openMenu}
    >
      <button
        className="sb-twisty"
        aria-label={collapsed ? 'Expand' : 'Collapse'}
        aria-expanded={!collapsed}
        onPointerDown={(e) => e.stopPropagation()}
        onClick={(e) => {
          e.stopPropagation();
          useAppStore.getState().setCollapsed(group.id, !collapsed);
        }}
      >
        <span className={`sb-chevron${collapsed ? '' : ' open'}`}>
          <Chevron />
        </span>
      </button>
      <span
        ref={grip}
        className="sb-grip"
        title={depth === 0 ? `Drag to reorder ${group.label}` : group.label}
        {...attributes}
        {...listeners}
        aria-expanded={!collapsed}
        onKeyDown={(event) => {
          if (renaming || event.target !== event.currentTarget) return;
          const s = useAppStore.getState();
          if (event.key === 'Enter' || event.key === ' ') {
            event.preventDefault();
            if (!selected) s.setTreeSelection(group.id);
          } else if (event.key === 'ArrowRight' || event.key === 'ArrowLeft') {
            event.preventDefault();
            s.setCollapsed(group.id, event.key === 'ArrowLeft');
          } else if (event.key === 'F2' && folder) {
            event.preventDefault();
            setRenaming(true);
          }
        }}
        onDoubleClick={() => folder && setRenaming(true)}
      >
        <GroupIcon group={group} />
        {renaming ? (
          <RenameField initial={group.label} commit={commitRename} cancel={endRename} />
        ) : (
          <span
            className="sb-label"
            title={group.kind === 'machine' ? `Sessions on ${group.label}` : `${group.label}\n${shortPath(group.spawnCwd, home)}`}
          >
            {group.label}
          </span>
        )}
        {count > 0 && <span className="sb-count">{count}</span>}
      </span>
      {group.kind !== 'playground' && (
        <span className="sb-row-buttons">
          <button
            className="sb-row-button"
            title={
              folder
                ? `New Claude in folder "${group.label}"`
                : group.kind === 'machine'
                  ? `New Claude on ${group.label}`
                  : `New Claude in ${shortPath(group.spawnCwd, home)}`
            }
            onPointerDown={(e) => e.stopPropagation()}
            onClick={(e) => {
              e.stopPropagation();
              void spawnInGroup(group, e.shiftKey);
            }}
          >
            +
          </button>
          {folder && (
            <button
              className="sb-row-button"
              title={`New sub-folder in "${group.label}"`}
              onPointerDown={(e) => e.stopPropagation()}
              onClick={(e) => {
                e.stopPropagation();
                createFolder(group.id);
              }}
            >
              <FolderIcon />
            </button>
          )}
        </span>
      )}
      {menu && <ContextMenu x={menu.x} y={menu.y} items={items} close={() => setMenu(null)} />}
    </div>
  );
}

/** The place to drop sessions into an empty folder. */
export function DropZone({ folderId, depth }: { folderId: string; depth: number }) {
  const { setNodeRef, isOver, active } = useDroppable({ id: dragId({ kind: 'zone', id: folderId }) });
  const sessionOver = isOver && parseDragId(String(active?.id))?.kind === 'session';
  return (
    <div ref={setNodeRef} className={`sb-drop-zone${sessionOver ? ' over' : ''}`} style={{ marginLeft: 8 + depth * 14 }}>
      Drop terminals here
    </div>
  );
}

export function BranchRow(props: { groupId: string; branch: string; depth: number; collapsible: boolean; collapsed: boolean }) {
  const { groupId, branch, depth, collapsible, collapsed } = props;
  const key = branchKey(groupId, branch);
  return (
    <div className="sb-row sb-branch" style={indent(depth)}>
      {collapsible ? (
        <button
          className="sb-twisty"
          aria-label={collapsed ? 'Expand' : 'Collapse'}
          aria-expanded={!collapsed}
          onClick={() => useAppStore.getState().setCollapsed(key, !collapsed)}
        >
          <span className={`sb-chevron${collapsed ? '' : ' open'}`}>
            <Chevron />
          </span>
        </button>
      ) : (
        <span className="sb-twisty-space" />
      )}
      <BranchIcon />
      <span className="sb-label" title={branch}>
        {branch}
      </span>
    </div>
  );
}
