// A stand-in for the backend behind the bridge, for tests of the store. Use with
//   vi.mock('../bridge/bridge', () => import('../store/testing/fakeBackend').then((m) => m.bridgeModule));
// Handlers answer like commands: a value, or a thrown error string.
import type { AppStore, WorkspaceRecord } from '../types';
import type { StoreApi } from 'zustand';

type Args = Record<string, unknown>;
type Handler = (args: Args) => unknown;

export const emptyState = () => ({
  layout: null,
  session_labels: {},
  current_cwd: null,
  sessions: [],
  sidebar_collapsed: false,
  workspaces: [],
  active_workspace_id: null,
  settings: null,
  tasks: [],
  project_order: [],
  collapsed: {},
  folders: [],
});

function defaults(): Map<string, Handler> {
  let n = 0;
  return new Map<string, Handler>([
    ['pty_spawn', (a) => ({ id: `p${++n}`, label: a.label, cwd: a.cwd, command: a.command, args: a.args })],
    ['state_load', () => emptyState()],
    ['default_cwd', () => '/home/u'],
    ['ensure_nolvi_hook_settings', () => '/home/u/.claude/nolvi/hook-settings.json'],
    ['default_shell', () => '/bin/bash'],
    ['claude_session_exists', () => false],
    ['folder_exists', () => true],
    ['git_repo_info', () => ({ root: null, branch: null })],
    ['list_claude_sessions', () => []],
    ['list_codex_sessions_since', () => []],
  ]);
}

/** Commands that only act and answer null. */
const ACTING = new Set([
  'state_save',
  'pty_kill',
  'pty_rename',
  'clear_active_session',
  'read_active_session',
  'read_pane_activity',
  'claude_session_stats',
  'dialog_message',
]);

export const backend = {
  handlers: defaults(),
  calls: [] as Array<{ cmd: string; args: Args }>,
  listeners: new Map<string, Set<(payload: unknown) => void>>(),

  reset(): void {
    this.handlers = defaults();
    this.calls = [];
    this.listeners = new Map();
  },

  /** Delivers an event to the page's listeners, as the backend pushes one. */
  emit(event: string, payload: unknown): void {
    for (const listener of [...(this.listeners.get(event) ?? [])]) listener(payload);
  },

  on(cmd: string, handler: Handler): void {
    this.handlers.set(cmd, handler);
  },

  /** Arguments of every call of `cmd`, in call order. */
  argsOf(cmd: string): Args[] {
    return this.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
  },

  /** The `state` of the last `state_save`. */
  lastSaved(): Record<string, unknown> {
    const saves = this.argsOf('state_save');
    if (saves.length === 0) throw new Error('nothing was saved');
    return saves[saves.length - 1].state as Record<string, unknown>;
  },

  async invoke(cmd: string, args: Args = {}): Promise<unknown> {
    // Snapshot the arguments: the store may build on the same objects later.
    this.calls.push({ cmd, args: JSON.parse(JSON.stringify(args)) as Args });
    const handler = this.handlers.get(cmd);
    if (handler) return handler(args);
    if (ACTING.has(cmd)) return null;
    throw `Command ${cmd} not found`;
  },
};

export const bridgeModule = {
  invoke: (cmd: string, args?: Args) => backend.invoke(cmd, args),
  listen: async (event: string, handler: (payload: unknown) => void) => {
    const set = backend.listeners.get(event) ?? new Set();
    backend.listeners.set(event, set);
    set.add(handler);
    return () => void set.delete(handler);
  },
  base64ToBytes: (text: string) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0)),
};

export function workspace(id: string, name = id, extra: Partial<WorkspaceRecord> = {}): WorkspaceRecord {
  return { id, name, createdAt: 1, sessionOrder: [], folders: [], projectOrder: [], collapsed: {}, layout: null, ...extra };
}

/** Puts the store back to its first state, with one workspace "ws:a" on screen. */
export function resetStore(store: StoreApi<AppStore> & { getInitialState(): AppStore }): void {
  backend.reset();
  store.setState(store.getInitialState(), true);
  store.setState({ workspaces: [workspace('ws:a', 'Default')], activeWorkspaceId: 'ws:a', ready: true });
}
