import { useEffect, useMemo, useState, type FormEvent } from 'react';
import { cwdBaseName, shortPath } from '../sessions/paths';
import { currentBranch, startInWorktree, suggestBranch } from '../sessions/worktrees';
import { useAppStore } from '../store';
import type { SessionKind } from '../store/types';
import { ReviewLayer } from './ReviewLayer';

const KINDS: ReadonlyArray<{ kind: SessionKind; label: string }> = [
  { kind: 'claude', label: 'Claude' },
  { kind: 'codex', label: 'Codex' },
  { kind: 'shell', label: 'Shell' },
];

/** Branches the panes already show: the offered name avoids them. */
function branchesInUse(): Set<string> {
  return new Set(Object.values(useAppStore.getState().sessions).flatMap((r) => (r.gitBranch ? [r.gitBranch] : [])));
}

/** Where the worktree of `branch` goes, as the backend places it. */
function placeOf(repo: string, branch: string, folder: string): string {
  return folder ? `${folder.replace(/\/+$/, '')}/${cwdBaseName(repo)}/${branch}` : `${repo}.worktrees/${branch}`;
}

/** Asks for a branch and a base, then starts the agent in a new worktree of `repo`. */
export function NewWorktreeDialog({ agent, repo, onClose }: { agent: SessionKind; repo: string; onClose(): void }) {
  const folder = useAppStore((s) => s.settings.worktreeFolder ?? '');
  const [kind, setKind] = useState(agent);
  const offered = useMemo(() => suggestBranch(agent, branchesInUse()), [agent]);
  const [branch, setBranch] = useState(offered);
  const [base, setBase] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let live = true;
    void currentBranch(repo).then((name) => live && setBase((typed) => typed || name || 'HEAD'));
    return () => {
      live = false;
    };
  }, [repo]);

  const [edited, setEdited] = useState(false);
  const choose = (next: SessionKind) => {
    setKind(next);
    // The offered name follows the agent until the user types one of their own.
    if (!edited) setBranch(`${next}${offered.slice(agent.length)}`);
  };
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    setBusy(true);
    setError(null);
    const failure = await startInWorktree({ kind, repo, branch, base });
    setBusy(false);
    if (failure === null) onClose();
    else setError(failure);
  };

  const name = branch.trim();
  return (
    <ReviewLayer onClose={onClose}>
      <form className="modal-panel wt-dialog" role="dialog" aria-label="New worktree" tabIndex={-1} onSubmit={(e) => void submit(e)}>
        <header className="modal-header">
          <div className="modal-titles">
            <h2>New worktree of {cwdBaseName(repo)}</h2>
            <p title={repo}>{shortPath(repo)}</p>
          </div>
          <button type="button" className="modal-close" title="Close (Esc)" aria-label="Close" onClick={onClose}>
            ×
          </button>
        </header>
        <div className="wt-body">
          <div className="wt-kinds" role="radiogroup" aria-label="Start">
            {KINDS.map((k) => (
              <button
                key={k.kind}
                type="button"
                role="radio"
                aria-checked={kind === k.kind}
                className={`wt-kind${kind === k.kind ? ' chosen' : ''}`}
                onClick={() => choose(k.kind)}
              >
                {k.label}
              </button>
            ))}
          </div>
          <label className="wt-field">
            <span>Branch</span>
            <input
              className="wt-input"
              value={branch}
              autoFocus
              spellCheck={false}
              onChange={(e) => {
                setBranch(e.target.value);
                setEdited(true);
                setError(null);
              }}
            />
          </label>
          <label className="wt-field">
            <span>Base</span>
            <input
              className="wt-input"
              value={base}
              spellCheck={false}
              placeholder="the project's current branch"
              onChange={(e) => {
                setBase(e.target.value);
                setError(null);
              }}
            />
          </label>
          <p className="wt-where" title={placeOf(repo, name, folder)}>
            Folder: <code>{shortPath(placeOf(repo, name || '…', folder))}</code>
          </p>
          {error && (
            <p className="wt-error" role="alert">
              {error}
            </p>
          )}
        </div>
        <footer className="wt-footer">
          <button type="button" className="plain-button" onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="accent-button" disabled={busy || !name || !base.trim()}>
            {busy ? 'Creating…' : `Create and start ${KINDS.find((k) => k.kind === kind)?.label}`}
          </button>
        </footer>
      </form>
    </ReviewLayer>
  );
}
