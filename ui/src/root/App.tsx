import { useCallback, useEffect, useState } from 'react';
import { WorkspaceView } from '../layout/WorkspaceView';
import { ConversationSearchView } from '../search/ConversationSearchView';
import { HistoryView } from '../search/HistoryView';
import { ensureNotificationPermission } from '../sessions/notify';
import { startPolling } from '../sessions/polling';
import { useAppStore } from '../store';
import { PaneKeepers } from '../terminal/PaneKeeper';
import { UsageDashboard } from '../usage/UsageDashboard';
import { ErrorBoundary } from './ErrorBoundary';
import { keysMatch } from './shortcuts';
import { TitleStrip } from './TitleStrip';
import { useShortcuts } from './useShortcuts';

type PastView = 'search' | 'history' | 'usage';
const PAST_VIEW_KEYS: ReadonlyArray<[string, PastView]> = [
  ['Mod+Shift+F', 'search'],
  ['Mod+Y', 'history'],
  ['Mod+U', 'usage'],
];

/** The open view over past conversations, opened by its key. */
function usePastView() {
  const [view, setView] = useState<PastView | null>(null);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const hit = PAST_VIEW_KEYS.find(([keys]) => keysMatch(keys, event));
      if (!hit) return;
      event.preventDefault();
      setView(hit[1]);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  return [view, setView] as const;
}

function Workspace() {
  const accent = useAppStore((s) => s.settings.accent);
  const [view, setView] = usePastView();
  const close = useCallback(() => setView(null), [setView]);
  return (
    <div className="app" data-accent={accent}>
      <main className="workspace-area">
        <TitleStrip />
        <div className="workspace-view">
          <WorkspaceView />
        </div>
      </main>
      <PaneKeepers />
      {view === 'search' && <ConversationSearchView onClose={close} />}
      {view === 'history' && <HistoryView onClose={close} />}
      {view === 'usage' && <UsageDashboard onClose={close} />}
    </div>
  );
}

function Root() {
  const ready = useAppStore((s) => s.ready);
  useEffect(() => {
    void ensureNotificationPermission();
    void useAppStore.getState().init();
    return startPolling();
  }, []);
  useShortcuts();
  if (!ready) return <div className="start-screen">Starting Nolvi…</div>;
  return <Workspace />;
}

export function App() {
  return (
    <ErrorBoundary>
      <Root />
    </ErrorBoundary>
  );
}
