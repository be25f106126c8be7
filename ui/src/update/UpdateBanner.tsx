import { useEffect, useState } from 'react';
import { invoke, listen } from '../bridge/bridge';
import { applyProgress, noProgress, progressText, type Progress, type ProgressEvent } from './progress';
import './update.css';

interface UpdateInfo {
  version: string;
  notes: string;
  date: string;
}

// Asked once per start, however often the banner mounts; a failure offers nothing.
let check: Promise<UpdateInfo | null> | null = null;
function checkOnce(): Promise<UpdateInfo | null> {
  check ??= invoke<UpdateInfo | null>('update_check').catch(() => null);
  return check;
}

/** Offers a newer release in the bottom right corner, installs it and restarts. */
export function UpdateBanner() {
  const [update, setUpdate] = useState<UpdateInfo | null>(null);
  const [dismissed, setDismissed] = useState(false);
  const [installing, setInstalling] = useState(false);
  const [progress, setProgress] = useState<Progress>(noProgress);

  useEffect(() => {
    let mounted = true;
    void checkOnce().then((found) => mounted && setUpdate(found));
    return () => {
      mounted = false;
    };
  }, []);

  async function install() {
    setInstalling(true);
    setProgress(noProgress);
    const unlisten = await listen('update:progress', (payload) =>
      setProgress((p) => applyProgress(p, payload as ProgressEvent)),
    );
    try {
      await invoke('update_install');
      await invoke('app_restart');
    } catch {
      // Back to the offer; the user may try again.
      setInstalling(false);
      setProgress(noProgress);
    } finally {
      unlisten();
    }
  }

  if (!update || dismissed) return null;
  return (
    <div className="update-banner" role="status">
      <span className="update-banner-icon" aria-hidden="true">
        ⬇
      </span>
      {installing ? (
        <>
          <span className="update-banner-text">{progressText(progress)}</span>
          <span className="update-banner-bar" style={{ width: `${progress.percent ?? 0}%` }} aria-hidden="true" />
        </>
      ) : (
        <>
          <span className="update-banner-text" title={update.notes || undefined}>
            <b>Update v{update.version}</b> available
          </span>
          <button type="button" className="update-banner-install" onClick={() => void install()}>
            Install
          </button>
          <button
            type="button"
            className="update-banner-dismiss"
            title="Dismiss until next launch"
            aria-label="Dismiss until next launch"
            onClick={() => setDismissed(true)}
          >
            ×
          </button>
        </>
      )}
    </div>
  );
}
