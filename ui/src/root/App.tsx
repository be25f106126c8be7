import { lazy, Suspense, useCallback, useEffect, useState } from 'react';
import { ensureNotificationPermission } from '../bridge/notify';
import { WorkspaceView } from '../layout/WorkspaceView';
import { ConversationSearchView } from '../search/ConversationSearchView';
import { ReviewDialogs } from '../review/ReviewDialogs';
import { HistoryView } from '../search/HistoryView';
import { startAgentStatus } from '../sessions/agentStatus';
import { startPolling } from '../sessions/polling';
import { SettingsPanel } from '../settings/SettingsPanel';
import { useAppStore } from '../store';
import { Sidebar } from '../sidebar/Sidebar';
import { PaneKeepers } from '../terminal/PaneKeeper';
import { UpdateBanner } from '../update/UpdateBanner';
import { Backdrop } from './Backdrop';
import { ErrorBoundary } from './ErrorBoundary';
import { FirstRunGuide } from './FirstRunGuide';
import { RenderErrorProbe } from './RenderErrorProbe';
import { ShortcutSheet } from './ShortcutSheet';
import type { ModalView } from './shortcuts';
import { StateFileBanner } from './StateFileBanner';
import { startSessions } from './startSessions';
import { TitleStrip } from './TitleStrip';
import { useShortcuts } from './useShortcuts';
import { useWindowFunctions } from './windowFunctions';
import './modals.css';

// The dashboard's charts are about a third of the page's code: loaded when
// first opened, so a start does not wait on them.
const UsageDashboard = lazy(() => import('../usage/UsageDashboard').then((m) => ({ default: m.UsageDashboard })));

type OpenViews = Record<ModalView, boolean>;
type Closers = Record<ModalView, () => void>;
const ALL_CLOSED: OpenViews = { search: false, history: false, usage: false, settings: false, shortcuts: false };

/** The modal views: independent flags, so several may be open at once. */
function useModalViews() {
  const [open, setOpen] = useState(ALL_CLOSED);
  const [actions] = useState(() => {
    const set = (view: ModalView, value: boolean) => setOpen((o) => ({ ...o, [view]: value }));
    const views = Object.keys(ALL_CLOSED) as ModalView[];
    return {
      openView: (view: ModalView) => set(view, true),
      closers: Object.fromEntries(views.map((view) => [view, () => set(view, false)])) as Closers,
    };
  });
  return { open, ...actions };
}

function Modals({ open, close }: { open: OpenViews; close: Closers }) {
  // Someone whose saved state could not be read is not new here, and the
  // guide would cover the banner that says what happened.
  const firstRun = useAppStore((s) => !s.settings.onboarded && !s.stateFileProblem);
  const [guideClosed, setGuideClosed] = useState(false);
  const closeGuide = useCallback(() => setGuideClosed(true), []);
  return (
    <>
      {/* These three draw their own backdrop, aligned to the top. */}
      {open.search && <ConversationSearchView onClose={close.search} />}
      {open.history && <HistoryView onClose={close.history} />}
      {open.usage && (
        <Suspense fallback={null}>
          <UsageDashboard onClose={close.usage} />
        </Suspense>
      )}
      {open.settings && (
        <Backdrop onEscape={close.settings} onDismiss={close.settings}>
          <SettingsPanel onClose={close.settings} />
        </Backdrop>
      )}
      {firstRun && !guideClosed && <FirstRunGuide onClose={closeGuide} />}
      {open.shortcuts && (
        <Backdrop onEscape={close.shortcuts} onDismiss={close.shortcuts}>
          <ShortcutSheet onClose={close.shortcuts} />
        </Backdrop>
      )}
    </>
  );
}

function Screen({ open, close }: { open: OpenViews; close: Closers }) {
  const accent = useAppStore((s) => s.settings.accent);
  return (
    <div className="app" data-accent={accent}>
      <Sidebar />
      <main className="workspace-area">
        <StateFileBanner />
        <TitleStrip />
        <div className="workspace-view">
          <WorkspaceView />
        </div>
      </main>
      <PaneKeepers />
      <Modals open={open} close={close} />
      <ReviewDialogs />
      <UpdateBanner />
    </div>
  );
}

function Root() {
  const ready = useAppStore((s) => s.ready);
  const { open, openView, closers } = useModalViews();
  useEffect(() => {
    void ensureNotificationPermission();
    void startSessions();
    const stopPolling = startPolling();
    const stopAgentStatus = startAgentStatus();
    return () => {
      stopPolling();
      stopAgentStatus();
    };
  }, []);
  useShortcuts(openView);
  useWindowFunctions(openView);
  if (!ready) return <div className="start-screen">Starting Nolvi…</div>;
  return <Screen open={open} close={closers} />;
}

export function App() {
  return (
    <ErrorBoundary>
      <RenderErrorProbe />
      <Root />
    </ErrorBoundary>
  );
}
