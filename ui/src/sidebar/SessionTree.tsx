import { useEffect, useMemo, useState } from 'react';
import {
  closestCorners,
  DndContext,
  DragOverlay,
  PointerSensor,
  useSensor,
  useSensors,
  type DragOverEvent,
  type DragStartEvent,
} from '@dnd-kit/core';
import { SortableContext } from '@dnd-kit/sortable';
import { useShallow } from 'zustand/react/shallow';
import { buildTree, rootsMissingFromOrder, treeRows, walkGroups, type TreeGroup } from '../layout/sessionTree';
import { useAppStore, type AppStore } from '../store';
import { BranchRow, DropZone, GroupPreview, GroupRow } from './GroupRow';
import { FolderIcon, GridIcon } from './icons';
import { createFolder } from './newFolder';
import { countRender } from './renderCount';
import { SessionPreview, SessionRow } from './SessionRow';
import { DROP_ANIMATION, dragId, isDragItem, parseDragId } from './treeDnd';
import { dragCalls, type DragItem, type TreeCall } from './treeDrag';

/**
 * Everything the tree's shape depends on, as a flat list for a shallow
 * comparison: activity and labels are left out, so output never rebuilds it.
 */
function treeShape(s: AppStore): unknown[] {
  const shape: unknown[] = [s.order, s.folders, s.projectOrder, s.currentCwd];
  for (const id of s.order) {
    const r = s.sessions[id];
    shape.push(r?.folderId, r?.projectRoot, r?.worktreeOf, r?.gitBranch, r?.cwd);
  }
  return shape;
}

function apply(call: TreeCall) {
  const s = useAppStore.getState();
  if (call.op === 'setProjectOrder') s.setProjectOrder(call.ids);
  else if (call.op === 'setFolderChildOrder') s.setFolderChildOrder(call.id, call.ids);
  else if (call.op === 'setSessionFolder') s.setSessionFolder(call.sessionId, call.folderId);
  else s.reorderSessions(call.ids);
}

/** A never-moving sort: the tree itself moves rows as the drag goes. */
const stayInPlace = () => null;

function ScopeButtons() {
  const scope = useAppStore((s) => s.gridScope);
  const selection = useAppStore((s) => s.treeSelectionId);
  const name = useAppStore((s) => s.workspaces.find((w) => w.id === s.activeWorkspaceId)?.name ?? '');
  const set = useAppStore.getState().setGridScope;
  return (
    <div className="sb-tree-header">
      <FolderIcon />
      <span className="sb-label" title={name}>
        {name}
      </span>
      <button className={`sb-scope${scope === 'all' ? ' on' : ''}`} title="Show every pane in this workspace" onClick={() => set('all')}>
        <GridIcon />
      </button>
      <button
        className={`sb-scope${scope === 'current' ? ' on' : ''}`}
        title={`Show only panes in the selected folder/project${selection ? '' : ' (click one below to select)'}`}
        onClick={() => set('current')}
      >
        <FolderIcon />
      </button>
    </div>
  );
}

/** Folders, projects and the playground of the active workspace; drag to file and reorder. */
export function SessionTree({ home }: { home: string }) {
  countRender();
  const shape = useAppStore(useShallow(treeShape));
  const roots = useMemo(() => buildTree(useAppStore.getState(), home), [shape, home]);
  const collapsed = useAppStore((s) => s.collapsed);
  const rows = useMemo(() => treeRows(roots, collapsed), [roots, collapsed]);
  const [dragged, setDragged] = useState<DragItem | null>(null);
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 5 } }));

  // A new project or folder keeps the place it first appears at.
  useEffect(() => {
    const { projectOrder, setProjectOrder } = useAppStore.getState();
    const missing = rootsMissingFromOrder(roots, projectOrder);
    if (missing.length > 0) setProjectOrder([...projectOrder, ...missing]);
  }, [roots]);

  const items = useMemo(
    () => rows.flatMap((r) => (r.kind === 'group' ? [dragId({ kind: 'group', id: r.group.id })] : r.kind === 'session' ? [dragId({ kind: 'session', id: r.id })] : [])),
    [rows],
  );
  const draggedGroup: TreeGroup | undefined =
    dragged?.kind === 'group' ? [...walkGroups(roots)].find(([g]) => g.id === dragged.id)?.[0] : undefined;

  const onDragOver = ({ over }: DragOverEvent) => {
    const target = over ? parseDragId(String(over.id)) : null;
    if (!dragged || !target) return;
    for (const call of dragCalls(useAppStore.getState(), dragged, target)) apply(call);
  };

  return (
    <div className="sb-tree">
      <ScopeButtons />
      <button className="sb-new-folder" onClick={() => createFolder()}>
        <FolderIcon /> New folder
      </button>
      <DndContext
        sensors={sensors}
        collisionDetection={closestCorners}
        onDragStart={({ active }: DragStartEvent) => {
          const item = parseDragId(String(active.id));
          setDragged(isDragItem(item) ? item : null);
        }}
        onDragOver={onDragOver}
        onDragEnd={() => setDragged(null)}
        onDragCancel={() => setDragged(null)}
      >
        <SortableContext items={items} strategy={stayInPlace}>
          <div className="sb-rows" role="tree">
            {rows.map((r) => {
              if (r.kind === 'group') return <GroupRow key={`g:${r.group.id}`} group={r.group} depth={r.depth} />;
              if (r.kind === 'zone') return <DropZone key={`z:${r.folderId}`} folderId={r.folderId} depth={r.depth} />;
              if (r.kind === 'branch')
                return <BranchRow key={`b:${r.groupId}::${r.branch}`} {...r} />;
              return <SessionRow key={`s:${r.id}`} id={r.id} depth={r.depth} />;
            })}
          </div>
        </SortableContext>
        <DragOverlay dropAnimation={DROP_ANIMATION}>
          {dragged?.kind === 'session' ? <SessionPreview id={dragged.id} /> : draggedGroup ? <GroupPreview group={draggedGroup} /> : null}
        </DragOverlay>
      </DndContext>
    </div>
  );
}
