// Records and the shape of the one interface store.
import type { Ending } from '../bridge/outputBus';
import type { LayoutNode } from './layoutTree';

export type { Ending } from '../bridge/outputBus';

export type { LayoutNode, LayoutSplit, SplitDirection } from './layoutTree';

export type SessionKind = 'claude' | 'codex' | 'shell';
export type SessionStatus = 'running' | 'exited';
export type Activity = 'working' | 'idle';
export type FocusMode = 'grid' | 'maximized' | 'fullscreen';
export type GridScope = 'all' | 'current';
export type Accent = 'blue' | 'purple' | 'green' | 'orange' | 'pink';

/**
 * What the agent in a pane last reported through Nolvi's hooks (Claude Code),
 * its notify program or its screen (Codex): "idle" comes only from Codex's
 * screen, "ended" when the conversation closed.
 */
export type AgentPhase = 'working' | 'needs_input' | 'done' | 'failed' | 'ended' | 'idle';

export interface AgentState {
  state: AgentPhase;
  /** When this state began (ms since the epoch). */
  sinceMs: number;
  /** The question, the last message or the error; may be empty. */
  detail: string;
  /** The user has focused the pane since the state began ("done" and "failed" stay on show until then). */
  seen: boolean;
  /**
   * When the turn began (its first "working" or question), for a turn under
   * way and for the state that ends it; absent when its start was not seen.
   */
  turnSinceMs?: number;
}

/** Token and cost figures of one Claude Code or Codex conversation, as the backend answers them. */
export interface SessionStats {
  input_tokens: number;
  output_tokens: number;
  cache_creation_tokens: number;
  cache_read_tokens: number;
  message_count: number;
  model: string | null;
  /** null when a response's model has no known price. */
  cost_usd: number | null;
}

export interface SessionRecord {
  id: string;
  /** The ssh destination of the machine it runs on; absent on this one. */
  machine?: string;
  label: string;
  cwd: string;
  command: string;
  args: string[];
  kind: SessionKind;
  claudeSessionId?: string;
  codexSessionId?: string;
  color: string | null;
  workspaceId: string;
  createdAt: number;
  status: SessionStatus;
  activity: Activity;
  /** Time of the last change of `activity`. */
  lastActivityAt: number;
  busyStartedAt?: number | null;
  folderId?: string | null;
  currentActivity?: string | null;
  stats?: SessionStats;
  projectRoot?: string | null;
  gitBranch?: string | null;
  /** The repository's main working tree when `projectRoot` is a linked worktree of it. */
  worktreeOf?: string | null;
  /** Not saved: a pane reports again after a restart. */
  agent?: AgentState | null;
  /**
   * The hook folder's watch has pushed this pane's files: its state,
   * activity and conversation come by push, and the polls leave them be.
   */
  pushed?: boolean;
  /** Why the program could not start; the pane offers to try again. */
  startError?: string;
  /** What kind of problem `startError` describes (the pane says what to do about it). */
  startProblem?: StartProblem;
  /** How the program ended, once it has (not saved). */
  ending?: Ending;
}

/**
 * Why a pane's program is not running: it cannot be found ("program"), the
 * folder of its conversation is gone ("folder"), or Claude Code ended at once
 * while resuming its conversation ("resume", which is not tried again on its
 * own, not even at the next start).
 */
export type StartProblem = 'program' | 'folder' | 'resume';

export interface FolderRecord {
  id: string;
  name: string;
  parentId: string | null;
  color: null;
  createdAt: number;
  childOrder?: string[];
}

export interface WorkspaceRecord {
  id: string;
  name: string;
  createdAt: number;
  sessionOrder: string[];
  folders: FolderRecord[];
  projectOrder: string[];
  collapsed: Record<string, boolean>;
  layout: LayoutNode | null;
  treeSelectionId?: string | null;
  gridScope?: GridScope;
}

export interface TaskRecord {
  id: string;
  title: string;
  status: string;
  paneId: string | null;
  createdAt: number;
  completedAt: number | null;
}

export type MachineState = 'connecting' | 'connected' | 'reconnecting' | 'failed';

/** Another machine, as the backend reports it ("machine:state"). */
export interface MachineStatus {
  machine: string;
  state: MachineState;
  /** Why it is not connected; empty when it is. */
  error: string;
  /** Nolvi's session host is missing there (or too old) and can be installed. */
  canInstall: boolean;
}

export interface Settings {
  fontFamily: string;
  fontSize: number;
  scrollback: number;
  accent: Accent;
  defaultKind: string;
  defaultAutoTile: boolean;
  notifyBurstMs: number;
  onboarded: boolean;
  /** Claude Code panes run Nolvi's status hooks and Codex panes its notify program. */
  agentHooks: boolean;
  /** What closing the window does to running sessions; unset: ask the first time. */
  whenClosing?: 'keep' | 'end';
  /** Where new worktrees go; empty: a "<repository>.worktrees" folder beside each repository. */
  worktreeFolder: string;
}

export interface SpawnRequest {
  /** The ssh destination of the machine to start it on; absent for this one. */
  machine?: string;
  label: string;
  cwd: string;
  kind: SessionKind;
  claudeSessionId?: string;
  codexSessionId?: string;
  color?: string | null;
  workspaceId?: string;
  rows?: number;
  cols?: number;
  /**
   * A leaf of the owning workspace's saved tree that the new pane takes over
   * (used when sessions are restored at start).
   */
  replacesLeaf?: string;
  /** A restored pane whose conversation failed to resume last time: shown, not started. */
  failed?: { reason: string; problem: StartProblem };
}

/** The answer of `pty_spawn`. */
export interface SessionInfo {
  id: string;
  label: string;
  cwd: string;
  command: string;
  args: string[];
  /** The machine it runs on, for a session of another machine. */
  machine?: string;
}

export interface AppState {
  sessions: Record<string, SessionRecord>;
  order: string[];
  layout: LayoutNode | null;
  activeId: string | null;
  currentCwd: string;
  autoTile: boolean;
  sidebarCollapsed: boolean;
  focusMode: FocusMode;
  focusId: string | null;
  hookSettingsPath: string | null;
  searchVisibleFor: string | null;
  workspaces: WorkspaceRecord[];
  activeWorkspaceId: string;
  folders: FolderRecord[];
  projectOrder: string[];
  collapsed: Record<string, boolean>;
  treeSelectionId: string | null;
  gridScope: GridScope;
  settings: Settings;
  cachedUsage: unknown;
  cachedHistory: unknown[] | null;
  tasks: TaskRecord[];
  ready: boolean;
  /** The state file could not be read: this run does not save until the user starts fresh. */
  stateFileProblem: StateFileProblem | null;
  /**
   * Saved sessions of kinds this version does not know (a newer one wrote
   * them): not shown, and saved again exactly as they were read.
   */
  foreignSessions: unknown[];
  /** The other machines added, by ssh destination, in the order added. */
  machines: Record<string, MachineStatus>;
}

export interface MachineActions {
  /** Adds a machine and connects to it; the reason when the destination is refused. */
  addMachine(destination: string): Promise<string | null>;
  /** Forgets a machine (its sessions run on there, out of view). */
  removeMachine(destination: string): Promise<void>;
  /** Tries again now; `install` first puts Nolvi's session host on the machine. */
  retryMachine(destination: string, install: boolean): Promise<void>;
  /** Takes a machine's reported state. */
  machineChanged(status: MachineStatus): void;
}

export interface StateFileProblem {
  /** Why it could not be read, as the backend said. */
  reason: string;
  /** Where it is (empty when the backend could not say). */
  path: string;
  /** Why moving it aside failed, after the user asked to start fresh. */
  startFreshError?: string;
}

/** A saved session to bring back. */
export interface RestoreEntry {
  request: SpawnRequest;
  /** The folder it was filed in. */
  folderId?: string;
  /** It still runs: the page or the window before this one showed it. */
  live?: SessionInfo;
  /** Its newest output, asked for as soon as it was found running: whether it came (see `takeOver`). */
  takenOver?: Promise<boolean>;
  /** Shown only while it still runs; never started again. */
  liveOnly?: boolean;
}

export interface PersistenceActions {
  /**
   * Restores the saved state and respawns the saved sessions; resolves when all
   * are back. The output bus must already be listening, or a respawned
   * session's first output is lost.
   */
  init(): Promise<void>;
  /** Sends the whole persistent state to the backend. Never rejects. */
  persist(): Promise<void>;
  /** Moves an unreadable state file aside and turns saving back on. Never rejects. */
  startFresh(): Promise<void>;
}

export interface SessionActions {
  /** Rejects with the backend's error when the session cannot be started. */
  spawn(request: SpawnRequest): Promise<SessionRecord>;
  /**
   * Brings saved sessions back, all at once, and puts their panes on screen
   * in the given order in one change. A session still running (`live`) is
   * shown as it runs, its terminal refilled with its latest output, or started
   * again when that fails (unless `liveOnly`); one whose program cannot start
   * stays as a pane that says why. Saving is left to the caller.
   */
  restoreAll(entries: readonly RestoreEntry[]): Promise<void>;
  /** Starts the program of a pane that has ended or could not start again, in its place; the new pane's id, or null. */
  restart(id: string): Promise<string | null>;
  /** Continues the conversation of a pane whose folder is gone in `folder`; the new pane's id, or null. */
  continueInFolder(id: string, folder: string): Promise<string | null>;
  kill(id: string): Promise<void>;
  rename(id: string, label: string): Promise<void>;
  setPaneColor(id: string, color: string | null): void;
  markExited(id: string, ending?: Ending): void;
  updateActivity(id: string, activity: Activity): void;
  syncClaudeSessions(): Promise<void>;
  syncCodexSessions(): Promise<void>;
  refreshActivityLabels(): Promise<void>;
  /** Token figures of one pane, or of every Claude pane on screen that is not known to be idle. */
  refreshStats(id?: string): Promise<void>;
  /** The git root and branch of these sessions (one id or several), or of every session on screen. */
  refreshProjectInfo(ids?: string | readonly string[]): Promise<void>;
}

export interface AgentActions {
  /** Sets what the pane's agent reports; null forgets it (the pane falls back to its output). */
  setAgentState(id: string, agent: AgentState | null): void;
  /** The user has looked at the pane: a finished or failed turn stops standing out. */
  markAgentSeen(id: string): void;
}

export interface LayoutActions {
  setLayout(node: LayoutNode): void;
  reorder(ids: string[]): void;
  reorderSessions(ids: string[]): void;
  setActive(id: string | null): void;
  enterMaximize(id: string): void;
  enterFullscreen(id: string): void;
  exitFocus(): void;
  /** Grid tiling on or off for the panes on screen, from their current order. */
  setAutoTile(on: boolean): void;
  openSearch(id: string): void;
  closeSearch(): void;
}

export interface WorkspaceActions {
  /** Creates a workspace, switches to it and returns its id. */
  addWorkspace(name?: string): string;
  switchWorkspace(id: string): void;
  renameWorkspace(id: string, name: string): void;
  deleteWorkspace(id: string): Promise<void>;
}

export interface TreeActions {
  /** Creates a folder and returns its id. */
  addFolder(name: string, parentId?: string | null): string;
  renameFolder(id: string, name: string): void;
  deleteFolder(id: string): void;
  setFolderChildOrder(id: string, ids: string[]): void;
  setSessionFolder(sessionId: string, folderId: string | null): void;
  setProjectOrder(ids: string[]): void;
  setCollapsed(key: string, value: boolean): void;
  setTreeSelection(id: string | null): void;
  setGridScope(scope: GridScope): void;
  toggleSidebar(): void;
  setCurrentCwd(path: string): void;
}

export interface SettingsActions {
  updateSettings(patch: Partial<Settings>): void;
  resetSettings(): void;
  /** Turns Nolvi's agent hooks on or off: the setting, and the settings file Claude Code reads. */
  setAgentHooks(enabled: boolean): Promise<void>;
  markOnboarded(): void;
  setCachedUsage(value: unknown): void;
  setCachedHistory(list: unknown[] | null): void;
}

export type AppStore = AppState &
  PersistenceActions &
  SessionActions &
  AgentActions &
  LayoutActions &
  WorkspaceActions &
  TreeActions &
  SettingsActions &
  MachineActions;
