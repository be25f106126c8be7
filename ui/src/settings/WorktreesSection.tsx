import { chooseFolder } from '../bridge/dialogs';
import { shortPath } from '../sessions/paths';
import { useAppStore } from '../store';
import { Section } from './controls';

/** Where agents' new worktrees go. */
export function WorktreesSection() {
  const folder = useAppStore((s) => s.settings.worktreeFolder ?? '');
  const set = (worktreeFolder: string) => useAppStore.getState().updateSettings({ worktreeFolder });
  return (
    <Section title="Worktrees">
      <div className="settings-row">
        <span className="settings-label">New worktrees go to</span>
        <div className="settings-worktree-row">
          <code className="settings-worktree-folder" title={folder || undefined}>
            {folder ? `${shortPath(folder)}/<repo>/<branch>` : '<repo>.worktrees/<branch> beside it'}
          </code>
          <button
            className="plain-button settings-small-button"
            onClick={() => void chooseFolder().then((chosen) => chosen && set(chosen))}
          >
            Choose…
          </button>
          {folder && (
            <button className="plain-button settings-small-button" onClick={() => set('')}>
              Beside each repository
            </button>
          )}
        </div>
        <p className="settings-hint">Never inside the repository itself. Worktrees made before stay where they are.</p>
      </div>
    </Section>
  );
}
