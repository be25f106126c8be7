// Loading the saved state at start and saving it after every lasting change.
import { invoke, listen } from '../bridge/bridge';
import { loginShell } from '../bridge/machine';
import { DEFAULT_SETTINGS } from './constants';
import { pruneLayout } from './layoutEffects';
import { prepareMachineHooks } from './machineHooks';
import { takeOver } from './replays';
import { foldWorkingCopy, type Slice } from './slice';
import { foreignSessions, keepPlannedLeaves, objectOr, planRestore, restoreWorkspaces, stringOr, strings } from './restore';
import type {
  MachineStatus,
  PersistenceActions,
  RestoreEntry,
  SessionInfo,
  SessionKind,
  Settings,
  SpawnRequest,
  TaskRecord,
  WorkspaceRecord,
} from './types';

/** What a live session the saved state does not know runs, judged by its command line. */
function requestForUnknown(info: SessionInfo, workspaceId: string): SpawnRequest {
  const program = info.command.split('/').at(-1) ?? '';
  const kind: SessionKind =
    program === 'claude' ? 'claude' : info.args.some((a) => /\bcodex\b/.test(a)) ? 'codex' : 'shell';
  const at = info.args.findIndex((a) => a === '--resume' || a === '--session-id');
  const claudeSessionId = kind === 'claude' && at >= 0 ? info.args[at + 1] : undefined;
  return {
    label: info.label,
    cwd: info.cwd,
    kind,
    workspaceId,
    ...(claudeSessionId ? { claudeSessionId } : {}),
    ...(info.machine ? { machine: info.machine } : {}),
  };
}

/** The sessions running on `machine` ('' for this computer); none when it cannot say. */
function sessionsOn(machine: string): Promise<SessionInfo[]> {
  return invoke<SessionInfo[]>('pty_list', machine ? { machine } : {}).then(
    (list) => (Array.isArray(list) ? list : []),
    () => [],
  );
}

export const persistSlice: Slice<PersistenceActions> = (set, get) => {
  let starting: Promise<void> | null = null;

  async function start(): Promise<void> {
    void loginShell();
    // Asked all at once: none waits on another. The last screens of the
    // sessions still running are on their way while the page builds itself.
    const takenOver = new Map<string, Promise<boolean>>();
    const takeOverAll = (list: SessionInfo[]) => {
      for (const { id } of list) takenOver.set(id, takeOver(id));
      return list;
    };
    const localSessions = sessionsOn('').then(takeOverAll);
    const asked = Promise.all([invoke('default_cwd').catch(() => ''), invoke('ensure_nolvi_hook_settings').catch(() => null)]);
    // A state file the backend could not read (not UTF-8, a folder in its
    // place) is the user's data: this run works from defaults, leaves it be
    // and says so until the user starts fresh.
    let stateFileProblem: { reason: string; path: string } | null = null;
    const saved = objectOr(
      await invoke('state_load').catch(async (reason: unknown) => {
        const path = stringOr(await invoke('state_path').catch(() => ''), '');
        stateFileProblem = { reason: String(reason), path };
        return {};
      }),
    );
    const [cwdAnswer, hookPathAnswer] = await asked;
    const defaultCwd = stringOr(cwdAnswer, '');
    const hookSettingsPath = stringOr(hookPathAnswer, null);
    // Other machines connect while the rest starts; their sessions ran on there.
    await listen('machine:state', (status) => get().machineChanged(status as MachineStatus));
    const machines = strings(saved.machines);
    await Promise.all(machines.map((machine) => get().addMachine(machine)));
    // Sessions still running: the page started again (a reload, a crashed web
    // process, a new window), here and on the other machines.
    const lists = await Promise.all([localSessions, ...machines.map((machine) => sessionsOn(machine).then(takeOverAll))]);
    const liveById = new Map(lists.flat().map((info) => [info.id, info]));
    // Hook files of panes that neither the saved state nor a live session
    // names belong to panes long gone. Not while the state is unreadable: it
    // may name panes still to come back.
    if (!stateFileProblem) {
      const named = Array.isArray(saved.sessions) ? saved.sessions.map((e) => stringOr(objectOr(e).id, '')) : [];
      const keep = [...new Set([...named.filter((id) => id !== ''), ...liveById.keys()])];
      void invoke('prune_pane_files', { keep }).catch(() => undefined);
    }

    const settings = { ...DEFAULT_SETTINGS, ...objectOr(saved.settings) } as Settings;
    // Before any Claude pane starts, so none of them runs hooks the user turned off.
    if (settings.agentHooks === false) await invoke('disable_nolvi_hooks').catch(() => undefined);
    // The other machines' panes wait for theirs as they start.
    for (const machine of machines) void prepareMachineHooks(machine, settings.agentHooks !== false);
    const restored = restoreWorkspaces(saved);
    const activeId = restored.activeId;
    const plan = planRestore(saved, restored.workspaces, activeId);
    const workspaces = restored.workspaces.map((w) => keepPlannedLeaves(w, plan));
    const active = workspaces.find((w) => w.id === activeId) as WorkspaceRecord;
    const savedCwd = stringOr(saved.current_cwd, '');
    set({
      layout: active.layout,
      currentCwd: savedCwd || defaultCwd,
      sidebarCollapsed: saved.sidebar_collapsed === true,
      workspaces,
      activeWorkspaceId: activeId,
      order: [],
      folders: active.folders,
      projectOrder: active.projectOrder,
      collapsed: active.collapsed,
      treeSelectionId: active.treeSelectionId ?? null,
      gridScope: active.gridScope ?? 'all',
      settings,
      autoTile: settings.defaultAutoTile !== false,
      tasks: Array.isArray(saved.tasks) ? (saved.tasks as TaskRecord[]) : [],
      hookSettingsPath,
      stateFileProblem,
      foreignSessions: foreignSessions(saved),
      ready: true,
    });

    // A live session keeps its pane; only the others start again.
    const entries: RestoreEntry[] = plan.map(({ request, folderId, savedId }) => {
      const live = liveById.get(savedId);
      liveById.delete(savedId);
      return { request, ...(folderId ? { folderId } : {}), ...(live ? { live, takenOver: takenOver.get(live.id) } : {}) };
    });
    // Started just before the page went away, before a save could name them:
    // shown rather than left running unseen.
    for (const live of liveById.values()) {
      entries.push({ request: requestForUnknown(live, activeId), live, takenOver: takenOver.get(live.id), liveOnly: true });
    }
    await get().restoreAll(entries);

    // Drop tree leaves of sessions that did not come back, then save once more
    // so the restored folders and trees reach the file.
    set((s) => ({
      layout: pruneLayout({ order: s.order, layout: s.layout }),
      workspaces: s.workspaces.map((w) =>
        w.id === s.activeWorkspaceId ? w : { ...w, layout: pruneLayout({ order: w.sessionOrder, layout: w.layout }) },
      ),
    }));
    void get().persist();
    // Every restored pane, in every workspace, in one go.
    await get().refreshProjectInfo(Object.keys(get().sessions));
  }

  return {
    init() {
      // Shared by repeated calls (a root mounted twice must not respawn twice).
      starting ??= start();
      return starting;
    },

    async persist() {
      const s = get();
      // Before the saved state is back, a save would overwrite it with an empty one.
      if (!s.ready || s.stateFileProblem) return;
      const sessions: unknown[] = [];
      const sessionLabels: Record<string, string> = {};
      for (const r of Object.values(s.sessions)) {
        sessions.push({
          id: r.id,
          label: r.label,
          cwd: r.cwd,
          kind: r.kind,
          claude_session_id: r.claudeSessionId ?? null,
          codex_session_id: r.codexSessionId ?? null,
          color: r.color ?? null,
          folder_id: r.folderId ?? null,
          workspace_id: r.workspaceId ?? null,
          start_error: r.startError ?? null,
          start_problem: r.startProblem ?? null,
          machine: r.machine ?? null,
        });
        sessionLabels[r.id] = r.label;
      }
      sessions.push(...s.foreignSessions);
      const state = {
        layout: s.layout,
        session_labels: sessionLabels,
        current_cwd: s.currentCwd || null,
        sessions,
        sidebar_collapsed: s.sidebarCollapsed,
        workspaces: foldWorkingCopy(s),
        active_workspace_id: s.activeWorkspaceId,
        settings: s.settings,
        tasks: s.tasks,
        folders: s.folders,
        project_order: s.projectOrder,
        collapsed: s.collapsed,
        machines: Object.keys(s.machines),
      };
      try {
        await invoke('state_save', { state });
      } catch {
        // The next saving operation sends a full snapshot again.
      }
    },

    async startFresh() {
      const problem = get().stateFileProblem;
      if (!problem) return;
      try {
        await invoke('state_set_aside');
      } catch (error) {
        set({ stateFileProblem: { ...problem, startFreshError: String(error) } });
        return;
      }
      set({ stateFileProblem: null });
      await get().persist();
    },
  };
};
