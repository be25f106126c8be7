import { useEffect, useState } from 'react';
import { onReviewRequest, type ReviewRequest } from '../sessions/reviewRequests';
import { worktreesLeft } from '../sessions/worktrees';
import { useAppStore } from '../store';
import { DiffView } from './DiffView';
import { NewWorktreeDialog } from './NewWorktreeDialog';
import { RemoveWorktreeDialog } from './RemoveWorktreeDialog';
import './review.css';

/**
 * The worktree dialogs and the review view, one at a time in the order they
 * were asked for. A worktree whose last pane closes asks on its own.
 */
export function ReviewDialogs() {
  const [queue, setQueue] = useState<ReviewRequest[]>([]);
  useEffect(() => {
    const add = (request: ReviewRequest) => setQueue((q) => [...q, request]);
    const stopRequests = onReviewRequest(add);
    const stopWatch = useAppStore.subscribe((now, before) => {
      for (const path of worktreesLeft(before.sessions, now.sessions)) add({ kind: 'removeWorktree', path });
    });
    return () => {
      stopRequests();
      stopWatch();
    };
  }, []);
  const request = queue[0];
  const close = () => setQueue((q) => q.slice(1));
  if (!request) return null;
  if (request.kind === 'newWorktree') return <NewWorktreeDialog key={queue.length} agent={request.agent} repo={request.repo} onClose={close} />;
  if (request.kind === 'removeWorktree') return <RemoveWorktreeDialog key={request.path} path={request.path} onClose={close} />;
  return <ReviewOfPane paneId={request.paneId} onClose={close} />;
}

function ReviewOfPane({ paneId, onClose }: { paneId: string; onClose(): void }) {
  const cwd = useAppStore((s) => s.sessions[paneId]?.cwd);
  useEffect(() => {
    if (cwd === undefined) onClose();
  }, [cwd, onClose]);
  return cwd === undefined ? null : <DiffView cwd={cwd} onClose={onClose} />;
}
