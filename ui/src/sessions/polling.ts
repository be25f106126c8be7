// The timers that keep per-pane facts current while the page lives.
import type { StoreApi } from 'zustand';
import { useAppStore, type AppStore } from '../store';

/** Starts the five polls (and their extra triggers); returns the function that stops them. */
export function startPolling(store: Pick<StoreApi<AppStore>, 'getState'> = useAppStore): () => void {
  const s = () => store.getState();
  const timers = [
    setInterval(() => void s().refreshActivityLabels(), 1200),
    setInterval(() => void s().syncClaudeSessions(), 2000),
    setInterval(() => void s().syncCodexSessions(), 3000),
    setInterval(() => void s().refreshProjectInfo(), 5000),
    setInterval(() => void s().refreshStats(), 6000),
  ];
  void s().refreshStats();
  void s().refreshActivityLabels();
  void s().refreshProjectInfo();
  void s().syncCodexSessions();

  // Learn conversation ids before the user may close or leave the window.
  const sync = () => void s().syncClaudeSessions();
  const onVisibility = () => {
    if (document.visibilityState === 'hidden') sync();
  };
  window.addEventListener('beforeunload', sync);
  window.addEventListener('blur', sync);
  document.addEventListener('visibilitychange', onVisibility);

  return () => {
    timers.forEach(clearInterval);
    window.removeEventListener('beforeunload', sync);
    window.removeEventListener('blur', sync);
    document.removeEventListener('visibilitychange', onVisibility);
  };
}
