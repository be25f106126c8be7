import { useEffect } from 'react';
import { WorkspaceView } from '../layout/WorkspaceView';
import { ensureNotificationPermission } from '../sessions/notify';
import { startPolling } from '../sessions/polling';
import { useAppStore } from '../store';
import { PaneKeepers } from '../terminal/PaneKeeper';
import { ErrorBoundary } from './ErrorBoundary';
import { StateFileBanner } from './StateFileBanner';
import { TitleStrip } from './TitleStrip';
import { useShortcuts } from './useShortcuts';

function Workspace() {
  const accent = useAppStore((s) => s.settings.accent);
  return (
    <div className="app" data-accent={accent}>
      <main className="workspace-area">
        <StateFileBanner />
        <TitleStrip />
        <div className="workspace-view">
          <WorkspaceView />
        </div>
      </main>
      <PaneKeepers />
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
