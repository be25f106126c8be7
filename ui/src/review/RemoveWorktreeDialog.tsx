import { useEffect, useState } from 'react';
import { invoke } from '../bridge/bridge';
import { shortPath } from '../sessions/paths';
import { ReviewLayer } from './ReviewLayer';

/** What the backend says removing a worktree would lose. */
interface RemovalReport {
  branch: string | null;
  base: string;
  upstream: string | null;
  merged: boolean;
  pushed: boolean;
  modified: Array<{ path: string; status: string }>;
  untracked: string[];
  ignored: string[];
  commits: Array<{ hash: string; subject: string }>;
  removable: boolean;
}

const SHOWN = 40;

function FileList({ title, files }: { title: string; files: string[] }) {
  if (files.length === 0) return null;
  return (
    <section className="wt-loss">
      <h3>
        {title} <span className="wt-count">{files.length}</span>
      </h3>
      <ul>
        {files.slice(0, SHOWN).map((f) => (
          <li key={f} title={f}>
            {f}
          </li>
        ))}
        {files.length > SHOWN && <li className="wt-more">and {files.length - SHOWN} more</li>}
      </ul>
    </section>
  );
}

/** Why the worktree may go, in words. */
function safeBecause(r: RemovalReport): string {
  const branch = r.branch ?? 'its commit';
  if (r.merged) return `It has no uncommitted or untracked files, and ${branch} is merged into ${r.base}.`;
  return `It has no uncommitted or untracked files, and ${branch} is pushed to ${r.upstream}.`;
}

/**
 * Offers to remove the worktree at `path` after its last pane closed. Keeping
 * it is the default; removing is offered only when nothing would be lost.
 */
export function RemoveWorktreeDialog({ path, onClose }: { path: string; onClose(): void }) {
  const [report, setReport] = useState<RemovalReport | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let live = true;
    invoke<RemovalReport>('git_worktree_removal', { path }).then(
      (r) => live && setReport(r),
      (e) => live && setError(String(e)),
    );
    return () => {
      live = false;
    };
  }, [path]);

  const remove = async () => {
    setBusy(true);
    try {
      await invoke('git_worktree_remove', { path });
      onClose();
    } catch (e) {
      setError(String(e));
      setBusy(false);
    }
  };

  const unsaved = report && !report.merged && !report.pushed;
  return (
    <ReviewLayer onClose={onClose}>
      <div className="modal-panel wt-dialog" role="dialog" aria-label="Remove worktree" tabIndex={-1}>
        <header className="modal-header">
          <div className="modal-titles">
            <h2>Remove worktree?</h2>
            <p title={path}>{shortPath(path)}</p>
          </div>
        </header>
        <div className="wt-body">
          {!report && !error && <p className="wt-note">Checking the worktree…</p>}
          {report?.removable && <p className="wt-note">{safeBecause(report)} Removing it deletes the folder; the branch stays.</p>}
          {report && !report.removable && (
            <>
              <p className="wt-note">Removing it now would lose this work, so it stays:</p>
              <FileList title="Uncommitted changes" files={report.modified.map((m) => m.path)} />
              <FileList title="Untracked files" files={report.untracked} />
              {unsaved && (
                <section className="wt-loss">
                  <h3>
                    {report.branch ?? 'HEAD'} is not merged into {report.base}
                    {report.upstream ? ` nor pushed to ${report.upstream}` : ' and not pushed'}
                  </h3>
                  <ul>
                    {report.commits.map((c) => (
                      <li key={c.hash} title={c.subject}>
                        <code>{c.hash}</code> {c.subject}
                      </li>
                    ))}
                  </ul>
                </section>
              )}
            </>
          )}
          {report && <FileList title="Ignored files, deleted with the folder" files={report.ignored} />}
          {error && (
            <p className="wt-error" role="alert">
              {error}
            </p>
          )}
        </div>
        <footer className="wt-footer">
          <button type="button" className="accent-button" autoFocus onClick={onClose}>
            Keep worktree
          </button>
          <button
            type="button"
            className="danger-button"
            disabled={!report?.removable || busy}
            title={report?.removable ? 'Delete the folder; the branch stays' : 'Only a clean worktree whose branch is merged or pushed can be removed'}
            onClick={() => void remove()}
          >
            {busy ? 'Removing…' : 'Remove worktree'}
          </button>
        </footer>
      </div>
    </ReviewLayer>
  );
}
