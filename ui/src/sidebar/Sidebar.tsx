import { useState } from 'react';
import { keyLabel, withKey } from '../layout/keyMap';
import { Logo } from '../layout/Logo';
import { pickSpawnFolder } from '../layout/SpawnFolderChip';
import { shortPath } from '../sessions/paths';
import { quitEndingSessions } from '../sessions/closing';
import { spawnHere } from '../sessions/spawnInCwd';
import { useAppStore, visiblePanes } from '../store';
import { FolderPath } from '../layout/FolderPath';
import { useHomeFolder } from '../layout/home';
import { message } from '../bridge/dialogs';
import { requestReview } from '../sessions/reviewRequests';
import { repositoryOf } from '../sessions/worktrees';
import { ContextMenu } from '../layout/ContextMenu';
import type { SessionKind } from '../store/types';
import { FolderIcon, WorktreeIcon } from './icons';
import { MachineList } from './MachineList';
import { projectMenu } from './menus';
import { openView } from './openView';
import { countRender } from './renderCount';
import { SessionTree } from './SessionTree';
import { WorkspaceList } from './WorkspaceList';
import './sidebar.css';

function BrandRow() {
  return (
    <div className="sb-brand">
      <Logo size={22} />
      <span className="sb-brand-name">Nolvi</span>
      <button
        className="sb-row-button sb-hide"
        title={withKey('Hide sidebar', 'toggleSidebar')}
        onClick={() => useAppStore.getState().toggleSidebar()}
      >
        ⇤
      </button>
    </div>
  );
}

/** The dialog for an agent in a new worktree of the spawn folder's repository. */
async function spawnInWorktree(agent: SessionKind, cwd: string) {
  const repo = cwd ? await repositoryOf(cwd) : null;
  if (repo) requestReview({ kind: 'newWorktree', agent, repo });
  else await message(`${cwd || 'The spawn folder'} is not in a git repository.\n\nChoose a folder inside one with the folder chip first.`);
}

/** The worktree button beside the spawn folder: its menu names the agent. */
function WorktreeButton({ cwd, short }: { cwd: string; short: string }) {
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const items = projectMenu().flatMap((entry) => {
    const a = entry.action;
    return a.act === 'newWorktree' ? [{ label: entry.label, run: () => void spawnInWorktree(a.agent, cwd) }] : [];
  });
  return (
    <>
      <button
        className="sb-button sb-worktree-button"
        aria-label="New agent in a worktree"
        aria-haspopup="menu"
        title={`Claude, Codex or a shell in a new git worktree of ${short}…`}
        onClick={(event) => {
          const box = event.currentTarget.getBoundingClientRect();
          setMenu({ x: box.left, y: box.bottom + 4 });
        }}
      >
        <WorktreeIcon />
      </button>
      {menu && <ContextMenu x={menu.x} y={menu.y} items={items} close={() => setMenu(null)} />}
    </>
  );
}

function SpawnButtons() {
  const cwd = useAppStore((s) => s.currentCwd);
  const short = shortPath(cwd, useHomeFolder());
  return (
    <>
      <div className="sb-chip-row">
        <button
          className="sb-chip"
          title={`Spawn new sessions in: ${cwd || '~'}\nClick to change`}
          onClick={() => void pickSpawnFolder()}
        >
          <FolderIcon />
          <span className="sb-label">
            <FolderPath path={cwd} />
          </span>
          <span className="sb-caret">▾</span>
        </button>
        <WorktreeButton cwd={cwd} short={short} />
      </div>
      <div className="sb-spawn">
        <button className="sb-button primary" title={withKey(`New Claude Code session in ${short}`, 'newClaude')} onClick={() => void spawnHere('claude')}>
          + Claude
        </button>
        <button
          className="sb-button"
          title={`New Codex CLI session in ${short} — needs 'codex' on PATH`}
          onClick={() => void spawnHere('codex')}
        >
          + Codex
        </button>
        <button className="sb-button" title={withKey(`New shell in ${short}`, 'newShell')} onClick={() => void spawnHere('shell')}>
          + Shell
        </button>
      </div>
    </>
  );
}

function ToolButtons() {
  return (
    <div className="sb-tools">
      <button className="sb-button" title={withKey('Browse past conversations', 'history')} onClick={() => openView('history')}>
        History
      </button>
      <button className="sb-button" title={withKey('Tokens + cost dashboard', 'usage')} onClick={() => openView('usage')}>
        Usage
      </button>
      <button className="sb-button sb-gear" aria-label="Settings" title={withKey('Settings', 'settings')} onClick={() => openView('settings')}>
        ⚙
      </button>
    </div>
  );
}

function HideVisible() {
  const n = useAppStore((s) => visiblePanes(s).length);
  const hide = () => {
    const s = useAppStore.getState();
    s.setGridScope('current');
    s.setTreeSelection(null);
    s.setActive(null);
    s.exitFocus();
  };
  return (
    <button
      className="sb-button sb-hide-visible"
      style={n === 0 ? { visibility: 'hidden' } : undefined}
      disabled={n === 0}
      tabIndex={n === 0 ? -1 : undefined}
      title="Hide all panes from the grid (panes stay alive — click a folder/project to bring them back)"
      onClick={hide}
    >
      {n > 0 ? `Hide visible (${n})` : 'Hide visible'}
    </button>
  );
}

function NoSessionsNote() {
  const empty = useAppStore((s) => s.order.length === 0);
  const home = useHomeFolder();
  const short = useAppStore((s) => shortPath(s.currentCwd, home));
  if (!empty) return null;
  return (
    <p className="sb-note">
      <span className="sb-note-title">No sessions yet</span>
      <br />
      Click <b>+ Claude</b> to spawn in <b>{short}</b>.
      <br />
      Click the folder chip above to change folder.
    </p>
  );
}

/** The left column: spawning, the other views, workspaces and the session tree. */
export function Sidebar() {
  countRender();
  const hidden = useAppStore((s) => s.sidebarCollapsed);
  const home = useHomeFolder();
  if (hidden) return null;
  return (
    <aside className="sidebar">
      <BrandRow />
      <div className="sb-scroll">
        <SpawnButtons />
        <ToolButtons />
        <HideVisible />
        <NoSessionsNote />
        <MachineList />
        <WorkspaceList />
        <SessionTree home={home} />
      </div>
      <div className="sb-footer">
        <button className="sb-button sb-shortcuts" title={withKey('Keyboard shortcuts', 'shortcuts')} onClick={() => openView('shortcuts')}>
          Shortcuts ({keyLabel('shortcuts')})
        </button>
        <button
          className="sb-button sb-quit"
          title={withKey('Quit Nolvi and end every session', 'quit')}
          onClick={() => void quitEndingSessions(useAppStore)}
        >
          Quit
        </button>
      </div>
    </aside>
  );
}
