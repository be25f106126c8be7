import { paneProgress, paneTitles } from './paneSignals';

/** The running program's own title, beside the pane's label. */
export function PaneSubtitle({ id }: { id: string }) {
  const title = paneTitles.use(id);
  if (!title) return null;
  return (
    <span className="pane-subtitle" title={title}>
      {title}
    </span>
  );
}

/** A thin bar along the toolbar's bottom edge while the program reports progress. */
export function PaneProgressBar({ id }: { id: string }) {
  const progress = paneProgress.use(id);
  if (!progress) return null;
  const { state, value } = progress;
  const label = state === 3 ? 'Working' : `${value}%${state === 2 ? ' (error)' : state === 4 ? ' (paused)' : ''}`;
  return (
    <div
      className={`pane-progress pane-progress-${['', 'normal', 'error', 'busy', 'paused'][state]}`}
      role="progressbar"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={state === 3 ? undefined : value}
      title={label}
    >
      <div className="pane-progress-fill" style={state === 3 ? undefined : { width: `${value}%` }} />
    </div>
  );
}
