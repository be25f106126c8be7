import { useRef, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { ask } from '../bridge/dialogs';
import { RenameField } from '../layout/RenameField';
import { needsInputCount } from '../sessions/status';
import { useAppStore, type AppStore } from '../store';
import { whenKeyboardDropped } from '../terminal/paneFocus';
import { countRender } from './renderCount';

/** Each workspace's id, name and number of sessions, flat for a shallow comparison. */
function listing(s: AppStore): (string | number)[] {
  const counts = new Map<string, number>();
  for (const r of Object.values(s.sessions)) counts.set(r.workspaceId, (counts.get(r.workspaceId) ?? 0) + 1);
  return s.workspaces.flatMap((w) => [w.id, w.name, counts.get(w.id) ?? 0]);
}

const deleteQuestion = (name: string, panes: number): string =>
  `Delete workspace "${name}"? All ${panes} pane${panes === 1 ? '' : 's'} in it will be killed.`;

function WorkspaceRow({ id, name, count, active, deletable }: { id: string; name: string; count: number; active: boolean; deletable: boolean }) {
  const [renaming, setRenaming] = useState(false);
  // Panes asking for input here, so one in another workspace is not missed.
  const waiting = useAppStore((s) => needsInputCount(s, id));
  const store = useAppStore.getState;
  const row = useRef<HTMLDivElement>(null);
  const endRename = () => {
    setRenaming(false);
    whenKeyboardDropped(() => row.current?.focus());
  };
  const commit = (text: string) => {
    endRename();
    if (text.trim()) store().renameWorkspace(id, text);
  };
  const remove = async () => {
    if (await ask(deleteQuestion(name, count), 'Delete workspace').catch(() => false)) await store().deleteWorkspace(id);
  };
  return (
    <div
      className={`sb-row sb-workspace${active ? ' active' : ''}`}
      title={active ? `${name} (active)` : `Switch to "${name}" (double-click to rename)`}
      ref={row}
      data-workspace-row={id}
      role="button"
      tabIndex={0}
      aria-current={active || undefined}
      onClick={() => !active && !renaming && store().switchWorkspace(id)}
      onKeyDown={(event) => {
        if (renaming || event.target !== event.currentTarget) return;
        if (event.key === 'Enter' || event.key === ' ') {
          event.preventDefault();
          if (!active) store().switchWorkspace(id);
        } else if (event.key === 'F2') {
          event.preventDefault();
          setRenaming(true);
        }
      }}
      onDoubleClick={() => setRenaming(true)}
      onContextMenu={(e) => {
        e.preventDefault();
        setRenaming(true);
      }}
    >
      <span className={`sb-ws-dot${active ? ' on' : ''}`} />
      {renaming ? (
        <RenameField initial={name} commit={commit} cancel={endRename} />
      ) : (
        <span className="sb-label">{name}</span>
      )}
      {waiting > 0 && (
        <span className="sb-waiting" title={`${waiting} pane${waiting === 1 ? '' : 's'} need${waiting === 1 ? 's' : ''} your input`}>
          {waiting}
        </span>
      )}
      <span className="sb-count">{count}</span>
      {deletable && (
        <button
          className="sb-row-button sb-kill"
          title="Delete workspace"
          onClick={(e) => {
            e.stopPropagation();
            void remove();
          }}
        >
          ×
        </button>
      )}
    </div>
  );
}

export function WorkspaceList() {
  countRender();
  const flat = useAppStore(useShallow(listing));
  const activeId = useAppStore((s) => s.activeWorkspaceId);
  const rows: { id: string; name: string; count: number }[] = [];
  for (let i = 0; i < flat.length; i += 3) rows.push({ id: String(flat[i]), name: String(flat[i + 1]), count: Number(flat[i + 2]) });
  return (
    <section className="sb-section">
      <div className="sb-heading">
        <span>Workspaces</span>
        <button className="sb-row-button sb-add" title="Create a new workspace" onClick={() => useAppStore.getState().addWorkspace()}>
          +
        </button>
      </div>
      {rows.map((w) => (
        <WorkspaceRow key={w.id} {...w} active={w.id === activeId} deletable={rows.length > 1} />
      ))}
    </section>
  );
}
