// Agents in worktrees of their own: the branch name offered, starting one,
// and the worktrees that closing panes leaves without any.
import { invoke } from '../bridge/bridge';
import { useAppStore } from '../store';
import type { SessionKind, SessionRecord } from '../store/types';
import { spawnInCwd } from './spawnInCwd';

const ADJECTIVES = ['amber', 'brisk', 'calm', 'clear', 'eager', 'keen', 'lucid', 'quiet', 'steady', 'swift', 'tidy', 'witty'];
const NOUNS = ['badger', 'cedar', 'comet', 'falcon', 'harbor', 'maple', 'otter', 'pebble', 'river', 'sparrow', 'willow', 'wren'];

/**
 * A readable branch for a new worktree, "claude/quiet-otter", none of
 * `taken`; `random` gives numbers in [0, 1).
 */
export function suggestBranch(kind: SessionKind, taken: ReadonlySet<string> = new Set(), random: () => number = Math.random): string {
  const pick = (words: readonly string[]) => words[Math.floor(random() * words.length) % words.length];
  const base = `${kind}/${pick(ADJECTIVES)}-${pick(NOUNS)}`;
  let name = base;
  for (let n = 2; taken.has(name); n++) name = `${base}-${n}`;
  return name;
}

/** The branch checked out in the repository at `repo`, or "" when git info cannot tell. */
export async function currentBranch(repo: string): Promise<string> {
  const info = await invoke<{ branch?: unknown } | null>('git_repo_info', { cwd: repo }).catch(() => null);
  const branch = info?.branch;
  return typeof branch === 'string' && !branch.startsWith('(') ? branch : '';
}

/** The repository a folder is in (the main one for a worktree), or null outside any. */
export async function repositoryOf(folder: string): Promise<string | null> {
  const info = await invoke<{ root?: unknown; worktreeOf?: unknown } | null>('git_repo_info', { cwd: folder }).catch(() => null);
  if (typeof info?.worktreeOf === 'string') return info.worktreeOf;
  return typeof info?.root === 'string' ? info.root : null;
}

export interface NewWorktree {
  kind: SessionKind;
  repo: string;
  branch: string;
  base: string;
}

/**
 * Makes the worktree and starts the agent in it: null when both happened,
 * else git's reason (the worktree stays when only the agent failed to start).
 */
export async function startInWorktree(request: NewWorktree): Promise<string | null> {
  let made: { path: string };
  try {
    made = await invoke<{ path: string }>('git_worktree_add', {
      repo: request.repo,
      branch: request.branch.trim(),
      base: request.base.trim(),
      folder: useAppStore.getState().settings.worktreeFolder ?? '',
    });
  } catch (error) {
    return String(error);
  }
  const id = await spawnInCwd(request.kind, made.path);
  return id ? null : `The worktree is ready at ${made.path}, but ${request.kind} did not start there.`;
}

const within = (cwd: string, folder: string) => cwd === folder || cwd.startsWith(`${folder}/`);

/**
 * Worktrees whose last pane is gone: the project folder of every worktree
 * pane in `before` that no pane of `after` still works in. A pane counts by
 * its folder too, as a pane started a moment ago has no project yet.
 */
export function worktreesLeft(
  before: Readonly<Record<string, SessionRecord>>,
  after: Readonly<Record<string, SessionRecord>>,
): string[] {
  if (before === after) return [];
  const left = new Set<string>();
  for (const r of Object.values(before))
    if (r.worktreeOf && r.projectRoot && !(r.id in after)) left.add(r.projectRoot);
  for (const r of Object.values(after))
    for (const path of left) if (r.projectRoot === path || within(r.cwd, path)) left.delete(path);
  return [...left];
}
