import { spawnHere } from '../sessions/spawnInCwd';
import { useAppStore } from '../store';

/** The strip above the panes: the workspace's name and the spawn buttons. */
export function TitleStrip() {
  const name = useAppStore((s) => s.workspaces.find((w) => w.id === s.activeWorkspaceId)?.name ?? '');
  const empty = useAppStore((s) => s.order.length === 0);
  return (
    <header className="title-strip">
      <span className="breadcrumb">{name}</span>
      <span className="title-strip-spacer" />
      {!empty && (
        <>
          <button className="strip-button" onClick={() => void spawnHere('claude')}>
            + New Claude
          </button>
          <button className="strip-button" onClick={() => void spawnHere('shell')}>
            + New Shell
          </button>
        </>
      )}
    </header>
  );
}
