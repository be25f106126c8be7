import { useAppStore } from '../store';

/** Says, for as long as it holds, that the state file could not be read and nothing is being saved. */
export function StateFileBanner() {
  const problem = useAppStore((s) => s.stateFileProblem);
  if (!problem) return null;
  const where = problem.path || 'the state file';
  return (
    <div className="state-file-banner" role="alert">
      <div className="state-file-banner-text">
        <strong>Your saved state could not be read</strong> ({problem.reason}). It was left untouched at{' '}
        <code title={where}>{where}</code>, and nothing is saved until you start fresh.
        {problem.startFreshError && <div className="state-file-banner-error">{problem.startFreshError}</div>}
      </div>
      <button type="button" className="strip-button" onClick={() => void useAppStore.getState().startFresh()}>
        Start fresh
      </button>
    </div>
  );
}
