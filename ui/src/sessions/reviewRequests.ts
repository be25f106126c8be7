// Requests for the worktree dialogs and the review view, from the tree and
// the pane toolbars to the one place that shows them.
import type { SessionKind, SessionRecord } from '../store/types';

/** A pane whose changes can be reviewed: its folder is a git repository on this computer, where review runs git. */
export const canReview = (r: Pick<SessionRecord, 'projectRoot' | 'machine'>): boolean =>
  !!r.projectRoot && r.machine === undefined;

export type ReviewRequest =
  /** Ask for a branch and a base, then start `kind` in a new worktree of `repo`. */
  | { kind: 'newWorktree'; agent: SessionKind; repo: string }
  /** The changes of the working tree the pane is in. */
  | { kind: 'review'; paneId: string }
  /** Offer to remove the worktree at `path`, whose last pane closed. */
  | { kind: 'removeWorktree'; path: string };

type Listener = (request: ReviewRequest) => void;
const listeners = new Set<Listener>();

export function requestReview(request: ReviewRequest): void {
  for (const listener of listeners) listener(request);
}

/** Hears every request; answers the function that stops hearing. */
export function onReviewRequest(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
