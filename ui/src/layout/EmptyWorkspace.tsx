import { spawnHere } from '../sessions/spawnInCwd';
import { useAppStore } from '../store';
import { SpawnFolderChip } from './SpawnFolderChip';
import { Logo } from './Logo';

/** What dragging does in the tiling the user has. */
const TILING_HINTS = {
  grid: ["Drag a pane's title bar onto another pane to swap places; the grid reflows."],
  manual: ["Drag a pane's title bar onto another pane to split.", 'Drag the divider between panes to resize.'],
};

const HINTS = [
  'Right-click / double-click a title to rename.',
  '⤢ maximizes a pane with others in a scrollable side panel.',
  '⛶ makes a pane fullscreen with others as tabs at the bottom.',
  'Esc exits focus modes.',
];

/** Shown while the workspace has no session at all. */
export function EmptyWorkspace() {
  const autoTile = useAppStore((s) => s.autoTile);
  return (
    <div className="workspace-card-wrap">
      <div className="workspace-card empty-workspace">
        <Logo />
        <h1>Nolvi</h1>
        <p>
          A tiling terminal manager for Claude Code. Spawn Claude sessions, rename them, drag them into whatever
          layout fits, and never lose your place.
        </p>
        <div className="spawn-row">
          <span>Spawn in:</span>
          <SpawnFolderChip />
        </div>
        <div className="spawn-buttons">
          <button className="accent-button" onClick={() => void spawnHere('claude')}>
            + New Claude
          </button>
          <button className="plain-button" onClick={() => void spawnHere('shell')}>
            + New Shell
          </button>
        </div>
        <ul className="hints">
          {[...TILING_HINTS[autoTile ? 'grid' : 'manual'], ...HINTS].map((hint) => (
            <li key={hint}>{hint}</li>
          ))}
        </ul>
      </div>
    </div>
  );
}
