// Keeps each pane's agent state current and acts on its changes: the backend
// pushes "pane:state" when a hook writes the pane's files, a poll reads them as
// a fallback, and every change may notify, mark a pane seen and retitle the window.
import type { StoreApi } from 'zustand';
import { invoke, listen } from '../bridge/bridge';
import { notifyIdle, notifyNeedsInput } from '../bridge/notify';
import { patchSessions } from '../store/slice';
import { useAppStore, type AppStore, type SessionRecord } from '../store';
import { finishNotifies } from '../store/finishedWork';
import { agentStateOf, announcement, needsInputCount, windowTitle } from './status';

type Store = Pick<StoreApi<AppStore>, 'getState' | 'setState' | 'subscribe'>;

/** A "pane:state" payload, as pushed or as answered by `read_pane_state`. */
export interface PaneStatePayload {
  id?: unknown;
  state?: unknown;
  since_ms?: unknown;
  detail?: unknown;
  activity?: unknown;
  session_id?: unknown;
  /** The machine whose host pushed it; absent for this one. */
  machine?: unknown;
}

const POLL_MS = 1200;

const reportsItself = (r: SessionRecord) => r.kind === 'claude' || r.kind === 'codex';

/**
 * Applies what a pane's files say: its agent state, its activity line and its
 * conversation id. `pushed` says the hook folder's watch sent it: the pane's
 * files come by push from then on.
 */
export function applyPaneState(store: Store, payload: PaneStatePayload, pushed = false): void {
  const s = store.getState();
  const record = typeof payload.id === 'string' ? s.sessions[payload.id] : undefined;
  if (!record || !reportsItself(record)) return;
  const agent = agentStateOf(payload);
  if (agent) s.setAgentState(record.id, agent);
  const patch: Partial<SessionRecord> = pushed && !record.pushed ? { pushed: true } : {};
  if (record.kind === 'claude' && 'activity' in payload) {
    patch.currentActivity = typeof payload.activity === 'string' ? payload.activity : null;
  }
  // The pane's own hooks name its conversation: no guessing needed.
  const conversation = typeof payload.session_id === 'string' && payload.session_id ? payload.session_id : null;
  const key = record.kind === 'claude' ? 'claudeSessionId' : 'codexSessionId';
  const renamed = conversation !== null && record[key] !== conversation;
  if (renamed) patch[key] = conversation;
  patchSessions(store.setState, new Map([[record.id, patch]]));
  if (renamed) void store.getState().persist();
}

/** The machine whose hook folder a pane's files are in: '' for this one. */
const machineOf = (r: SessionRecord) => r.machine ?? '';

/**
 * Reads the files of every agent pane not yet followed by push, in every
 * workspace, one after another. Once the watch of a pane's machine is known
 * to push (its name in `watching`), one read catches what was written before
 * the pane was known, and pushes carry the rest.
 */
export async function refreshPaneStates(store: Store, watching: ReadonlySet<string> = new Set()): Promise<void> {
  const panes = Object.values(store.getState().sessions).filter((r) => reportsItself(r) && !r.pushed);
  for (const pane of panes) {
    const answer = await invoke<PaneStatePayload | null>('read_pane_state', { paneId: pane.id }).catch(() => null);
    if (answer && typeof answer === 'object') applyPaneState(store, { ...answer, id: pane.id }, watching.has(machineOf(pane)));
  }
}

/**
 * Pushes made while a machine was out of reach never came: its panes are read
 * again once it is back.
 */
function afterReconnect(store: Store, s: AppStore, before: AppStore): void {
  const back = Object.values(s.machines).filter((m) => m.state === 'connected' && before.machines[m.machine]?.state !== 'connected');
  if (back.length === 0) return;
  const names = new Set(back.map((m) => m.machine));
  const stale = Object.values(s.sessions).filter((r) => r.pushed && r.machine !== undefined && names.has(r.machine));
  patchSessions(store.setState, new Map(stale.map((r) => [r.id, { pushed: false }])));
}

const lookingAtPage = () => document.hasFocus() && document.visibilityState === 'visible';

/** Notifies about new questions and finished turns, and retitles the window. */
function onChange(store: Store, s: AppStore, before: AppStore): void {
  if (s.machines !== before.machines) afterReconnect(store, s, before);
  if (s.sessions !== before.sessions) {
    const now = Date.now();
    for (const r of Object.values(s.sessions)) {
      // Left to pushes from now on, and the clock no longer asks its figures
      // (a resumed conversation may wait long for its next turn): asked once now.
      if (r.kind === 'claude' && r.pushed && !before.sessions[r.id]?.pushed) void store.getState().refreshStats(r.id);
      const was = before.sessions[r.id]?.agent;
      if (r.agent === was) continue;
      const active = s.activeId === r.id;
      // A turn begun or ended has moved the figures; only polled panes are refreshed by the clock.
      if (r.kind === 'claude' && r.pushed) void store.getState().refreshStats(r.id);
      switch (announcement(was, r.agent, now)) {
        case 'needs_input':
          void notifyNeedsInput(r.label, r.agent?.detail ?? '', active);
          break;
        case 'done': {
          // Short turns and a new pane's first turn go by quietly, as output bursts do.
          const turn = r.agent?.turnSinceMs;
          if (turn !== undefined && r.agent && finishNotifies(r.agent.sinceMs - turn, now - r.createdAt, s.settings)) {
            void notifyIdle(r.label, r.cwd, active);
          }
          break;
        }
      }
      // A turn that ends under the user's eyes has been seen.
      if (active && lookingAtPage()) store.getState().markAgentSeen(r.id);
    }
    const title = windowTitle(needsInputCount(s));
    if (document.title !== title) document.title = title;
  }
  if (s.activeId !== before.activeId && s.activeId) s.markAgentSeen(s.activeId);
}

/** Starts the push listener, the fallback poll and the change watcher; returns the function that stops them. */
export function startAgentStatus(store: Store = useAppStore): () => void {
  let stopped = false;
  let unlisten: (() => void) | null = null;
  // A push shows that the hook folder's watch works, for every pane of its machine.
  const watching = new Set<string>();
  void listen('pane:state', (payload) => {
    if (!payload || typeof payload !== 'object') return;
    const { machine } = payload as PaneStatePayload;
    watching.add(typeof machine === 'string' ? machine : '');
    applyPaneState(store, payload as PaneStatePayload, true);
  }).then((u) => (stopped ? u() : (unlisten = u)));
  const timer = setInterval(() => void refreshPaneStates(store, watching), POLL_MS);
  void refreshPaneStates(store);
  const unsubscribe = store.subscribe((s, before) => onChange(store, s, before));
  const onFocus = () => {
    const { activeId, markAgentSeen } = store.getState();
    if (activeId) markAgentSeen(activeId);
  };
  window.addEventListener('focus', onFocus);
  return () => {
    stopped = true;
    unlisten?.();
    clearInterval(timer);
    unsubscribe();
    window.removeEventListener('focus', onFocus);
  };
}
