// Session lifecycle: starting, ending and renaming panes, tracking their
// output activity, and learning per-pane facts from the backend.
import { invoke } from '../bridge/bridge';
import { loginShell, nolviHookProgram } from '../bridge/machine';
import { notifyIdle } from '../bridge/notify';
import { outputBus } from '../bridge/outputBus';
import { copyConversation, folderExists } from './conversations';
import { newUuid } from './ids';
import { finishNotifies } from './finishedWork';
import { afterKill, afterSpawn } from './layoutEffects';
import { replaceLeaf } from './layoutTree';
import { machineHooks } from './machineHooks';
import { isWindows, programFor, type Program } from './program';
import { takeOver } from './replays';
import { patchSessions, type Slice } from './slice';
import type {
  AppState,
  Ending,
  RestoreEntry,
  SessionActions,
  SessionInfo,
  SessionRecord,
  SessionStats,
  SpawnRequest,
  StartProblem,
} from './types';

/**
 * Claude Code that ends with an error this soon after it was asked to resume
 * a conversation could not resume it ("No conversation found…"): starting it
 * again would fail the same way.
 */
const RESUME_SETTLES_MS = 10_000;

function resumeFailed(r: SessionRecord, ending: Ending, now: number): boolean {
  return (
    r.kind === 'claude' &&
    r.args.includes('--resume') &&
    ending.code !== undefined &&
    ending.code !== 0 &&
    now - r.createdAt < RESUME_SETTLES_MS
  );
}

/** The program of a new pane and, for Claude, the conversation it runs. */
async function programOf(
  request: SpawnRequest,
  hookSettingsPath: string | null,
  agentHooks: boolean,
): Promise<Program & { claudeSessionId?: string }> {
  // On another machine the hooks and the shell are that machine's own.
  const machine = request.machine;
  const remote = machine !== undefined && request.kind !== 'shell' ? await machineHooks(machine, agentHooks) : null;
  if (request.kind === 'claude') {
    const claudeSessionId = request.claudeSessionId ?? newUuid();
    // Only a known conversation can have a transcript to resume; another
    // machine's are asked of that machine.
    const resume =
      request.claudeSessionId !== undefined &&
      (await invoke<boolean>('claude_session_exists', {
        ...(machine !== undefined ? { machine } : {}),
        cwd: request.cwd,
        sessionId: claudeSessionId,
      }).then(
        (exists) => exists === true,
        () => false,
      ));
    const settings = remote ? remote.settingsPath : hookSettingsPath;
    const program = programFor('claude', { claudeSessionId, resume, hookSettingsPath: settings, windows: false, shell: '' });
    return { ...program, claudeSessionId };
  }
  const windows = isWindows();
  const shell = machine !== undefined ? await remoteShell(machine) : windows ? '' : await loginShell();
  const hookProgram =
    request.kind !== 'codex' || !agentHooks ? null : remote ? remote.hookProgram : await nolviHookProgram();
  return programFor(request.kind, { codexSessionId: request.codexSessionId, hookProgram, windows, shell });
}

/** The argument that sends a command about a pane's files to the machine it runs on. */
const onItsMachine = (r: SessionRecord): { machine?: string } => (r.machine !== undefined ? { machine: r.machine } : {});

/** The login shell of the account on `machine`. */
function remoteShell(machine: string): Promise<string> {
  return invoke<string>('default_shell', { machine }).then(
    (shell) => (typeof shell === 'string' && shell !== '' ? shell : '/bin/sh'),
    () => '/bin/sh',
  );
}

/** Why a program could not start, as its pane says it. */
export function startFailure(command: string, error: string): string {
  if (!/No such file or directory$/.test(error)) return `${command}: ${error}`;
  return command.includes('/') ? `${command}: not found` : `${command}: not found on PATH`;
}

/** What starting a program gave: the session, or why there is none. */
type Launch =
  | { info: SessionInfo; claudeSessionId?: string }
  | { failure: string; problem: StartProblem; error: unknown };

async function launch(request: SpawnRequest, hookSettingsPath: string | null, agentHooks: boolean): Promise<Launch> {
  // Claude Code resumes a conversation only in its own folder.
  if (
    request.kind === 'claude' &&
    request.claudeSessionId !== undefined &&
    request.cwd &&
    !(await folderExists(request.cwd, request.machine))
  ) {
    return { failure: request.cwd, problem: 'folder', error: `folder not found: ${request.cwd}` };
  }
  const program = await programOf(request, hookSettingsPath, agentHooks);
  try {
    const info = await invoke<SessionInfo>('pty_spawn', {
      ...(request.machine !== undefined ? { machine: request.machine } : {}),
      label: request.label,
      cwd: request.cwd,
      command: program.command,
      args: program.args,
      rows: request.rows ?? 32,
      cols: request.cols ?? 120,
    });
    const claudeSessionId = request.kind === 'claude' ? program.claudeSessionId : request.claudeSessionId;
    return { info, ...(claudeSessionId !== undefined ? { claudeSessionId } : {}) };
  } catch (error) {
    return { failure: startFailure(program.command, String(error)), problem: 'program', error };
  }
}

/** The record of a pane for `request`, running `info` (or, without one, only saying why it is not). */
function recordFor(
  request: SpawnRequest,
  info: SessionInfo,
  claudeSessionId: string | undefined,
  workspaceId: string,
): SessionRecord {
  const now = Date.now();
  return {
    id: info.id,
    label: info.label,
    cwd: info.cwd,
    command: info.command,
    args: info.args,
    kind: request.kind,
    ...(claudeSessionId !== undefined ? { claudeSessionId } : {}),
    ...(request.codexSessionId !== undefined ? { codexSessionId: request.codexSessionId } : {}),
    color: request.color ?? null,
    ...(request.machine !== undefined ? { machine: request.machine } : {}),
    workspaceId,
    createdAt: now,
    status: 'running',
    activity: 'working',
    lastActivityAt: now,
  };
}

/** A pane about to go on screen: what was asked, the session it shows, and what differs from a fresh start. */
interface Placement {
  request: SpawnRequest;
  info: SessionInfo;
  claudeSessionId: string | undefined;
  patch: Partial<SessionRecord>;
  /** The session outlived the page that showed it before. */
  live: boolean;
}

/** State `s` with the pane of `placement` put into its workspace (the one on screen when that is gone). */
function placed(s: AppState, { request, info, claudeSessionId, patch }: Placement): { record: SessionRecord; changes: Partial<AppState> } {
  const known = request.workspaceId !== undefined && s.workspaces.some((w) => w.id === request.workspaceId);
  const workspaceId = known ? (request.workspaceId as string) : s.activeWorkspaceId;
  const record = { ...recordFor(request, info, claudeSessionId, workspaceId), ...patch };
  const sessions = { ...s.sessions, [record.id]: record };
  const active = workspaceId === s.activeWorkspaceId;
  const workspaces = s.workspaces.map((w) => {
    if (w.id !== workspaceId) return w;
    if (active) return { ...w, sessionOrder: [...w.sessionOrder, record.id] };
    const t = afterSpawn({ order: w.sessionOrder, layout: w.layout }, record.id, s.autoTile, request.replacesLeaf);
    return { ...w, sessionOrder: t.order, layout: t.layout };
  });
  if (!active) return { record, changes: { sessions, workspaces } };
  const t = afterSpawn({ order: s.order, layout: s.layout }, record.id, s.autoTile, request.replacesLeaf);
  return { record, changes: { sessions, workspaces, order: t.order, layout: t.layout, activeId: record.id } };
}

/** A request that starts `r` again in its place. */
function requestOf(r: SessionRecord): SpawnRequest {
  return {
    label: r.label,
    cwd: r.cwd,
    kind: r.kind,
    ...(r.claudeSessionId ? { claudeSessionId: r.claudeSessionId } : {}),
    ...(r.codexSessionId ? { codexSessionId: r.codexSessionId } : {}),
    color: r.color,
    workspaceId: r.workspaceId,
    ...(r.machine !== undefined ? { machine: r.machine } : {}),
  };
}

const swap = (ids: readonly string[], from: string, to: string) => ids.map((x) => (x === from ? to : x));

/** The state with session `from` replaced by `record` wherever it stood. */
function replaced(s: AppState, from: string, record: SessionRecord): Partial<AppState> {
  const { [from]: _gone, ...rest } = s.sessions;
  const to = record.id;
  const same = (id: string | null) => (id === from ? to : id);
  return {
    sessions: { ...rest, [to]: record },
    order: swap(s.order, from, to),
    layout: replaceLeaf(s.layout, from, to),
    workspaces: s.workspaces.map((w) =>
      w.sessionOrder.includes(from)
        ? { ...w, sessionOrder: swap(w.sessionOrder, from, to), layout: replaceLeaf(w.layout, from, to) }
        : w,
    ),
    activeId: same(s.activeId),
    focusId: same(s.focusId),
    searchVisibleFor: same(s.searchVisibleFor),
  };
}

/** Sessions of the active workspace's `order`, optionally of one kind. */
function orderedSessions(s: AppState, kind?: SessionRecord['kind']): SessionRecord[] {
  return s.order
    .map((id) => s.sessions[id])
    .filter((r): r is SessionRecord => r !== undefined && (kind === undefined || r.kind === kind));
}

/**
 * Claude panes on screen whose hook files come by push need no poll of them;
 * the rest are polled, as their files (or their hooks) may never push.
 */
function polledClaudePanes(s: AppState): SessionRecord[] {
  return orderedSessions(s, 'claude').filter((r) => !r.pushed);
}

/** A pane whose hooks push its turns changes its transcript only during one. */
const mayBeWriting = (r: SessionRecord) => !r.pushed || r.agent?.state === 'working' || r.agent?.state === 'needs_input';

/** The first listed id that nobody claims yet, claimed now. */
function takeFree(listed: readonly string[], claimed: Set<string>): string | undefined {
  const free = listed.find((id) => !claimed.has(id));
  if (free !== undefined) claimed.add(free);
  return free;
}

/**
 * Matches conversations of one folder's listing (newest first) to the panes of
 * that folder that could not name their own. A lone pane follows the newest
 * conversation; several panes keep listed ids they already hold and share out
 * the rest in pane order.
 */
export function claimConversations(panes: readonly SessionRecord[], listed: readonly string[]): Map<string, string> {
  const changes = new Map<string, string>();
  if (panes.length === 1) {
    if (panes[0].claudeSessionId !== listed[0]) changes.set(panes[0].id, listed[0]);
    return changes;
  }
  const claimed = new Set(panes.map((p) => p.claudeSessionId).filter((id): id is string => !!id && listed.includes(id)));
  for (const pane of panes) {
    if (pane.claudeSessionId && claimed.has(pane.claudeSessionId)) continue;
    const id = takeFree(listed, claimed);
    if (id === undefined) break;
    changes.set(pane.id, id);
  }
  return changes;
}

/** Conversation ids held by panes outside `except`, counting the changes about to be made. */
function heldConversations(
  s: AppState,
  changes: ReadonlyMap<string, { claudeSessionId: string }>,
  except: ReadonlySet<string>,
): Set<string> {
  const held = new Set<string>();
  for (const r of Object.values(s.sessions)) {
    if (except.has(r.id)) continue;
    const id = changes.get(r.id)?.claudeSessionId ?? r.claudeSessionId;
    if (id) held.add(id);
  }
  return held;
}

function groupBy(records: readonly SessionRecord[], key: (r: SessionRecord) => string): Map<string, SessionRecord[]> {
  const groups = new Map<string, SessionRecord[]>();
  for (const r of records) {
    const group = groups.get(key(r));
    if (group) group.push(r);
    else groups.set(key(r), [r]);
  }
  return groups;
}

/** The machine a pane runs on ('' for this one), and its folder there. */
const machineKey = (r: SessionRecord) => r.machine ?? '';
const folderKey = (r: SessionRecord) => `${machineKey(r)}\n${r.cwd}`;

export const sessionSlice: Slice<SessionActions> = (set, get) => {
  const save = () => void get().persist();

  /** Lets go of what the backend and the output bus hold for a session that is gone. */
  async function forget(id: string): Promise<void> {
    // An exited session is killed the same way; the backend may already have forgotten it.
    await invoke('pty_kill', { id }).catch(() => undefined);
    await invoke('clear_active_session', { paneId: id }).catch(() => undefined);
    outputBus.clear(id);
  }

  /**
   * A program that ends at once may be heard of before the answer that names
   * its session (a failed resume): its pane ends as soon as it is placed.
   */
  function endIfEnded(id: string): void {
    const ending = outputBus.endingOf(id);
    if (ending) get().markExited(id, ending);
  }

  /** Puts a new pane into its workspace (the one on screen when that is gone). */
  function place(placement: Placement): SessionRecord {
    let record!: SessionRecord;
    set((s) => {
      const next = placed(s, placement);
      record = next.record;
      return next.changes;
    });
    return record;
  }

  /** What a saved session needs to be placed: its session as it runs, as it starts again, or why it did not. */
  async function prepare({ request, folderId, live, takenOver, liveOnly }: RestoreEntry): Promise<Placement | null> {
    const filed = folderId ? { folderId } : {};
    if (live) {
      // The newest output first, as much as the pane's last screen can need:
      // the rest comes when its history is drawn.
      if (await (takenOver ?? takeOver(live.id))) {
        const ending = outputBus.endingOf(live.id);
        const patch = { status: ending ? 'exited' : 'running', activity: 'idle', ...(ending ? { ending } : {}), ...filed } as const;
        return { request, info: live, claudeSessionId: request.claudeSessionId, patch, live: true };
      }
      if (liveOnly) return null;
    }
    const started = request.failed
      ? { failure: request.failed.reason, problem: request.failed.problem }
      : await launch(request, get().hookSettingsPath, get().settings.agentHooks !== false);
    if ('failure' in started) {
      // The pane stays, saying why, and keeps what the next start needs.
      const info = { id: newUuid(), label: request.label, cwd: request.cwd, command: '', args: [] };
      const patch = { status: 'exited', activity: 'idle', startError: started.failure, startProblem: started.problem, ...filed } as const;
      return { request, info, claudeSessionId: request.claudeSessionId, patch, live: false };
    }
    return { request, info: started.info, claudeSessionId: started.claudeSessionId, patch: filed, live: false };
  }

  return {
    async spawn(request) {
      const started = await launch(request, get().hookSettingsPath, get().settings.agentHooks !== false);
      if ('failure' in started) throw started.error;
      const record = place({ request, info: started.info, claudeSessionId: started.claudeSessionId, patch: {}, live: false });
      save();
      endIfEnded(record.id);
      void get().refreshProjectInfo(record.id);
      return get().sessions[record.id] ?? record;
    },

    async restoreAll(entries) {
      // All start together; their panes go on screen in order, each as soon
      // as it and those before it are ready, together with whichever of the
      // next are ready by then.
      const prepared = entries.map(prepare);
      const ready: Array<Placement | null | undefined> = entries.map(() => undefined);
      let next = 0;
      const placeReady = () => {
        const placements: Placement[] = [];
        for (; next < ready.length && ready[next] !== undefined; next++) {
          const placement = ready[next];
          if (placement) placements.push(placement);
        }
        if (placements.length === 0) return;
        set((s) => {
          let state: AppState = s;
          for (const placement of placements) state = { ...state, ...placed(state, placement).changes };
          return state;
        });
        // The page that went away may have paused their output.
        for (const { info, live } of placements) if (live) void invoke('pty_resume', { id: info.id }).catch(() => undefined);
      };
      await Promise.all(
        prepared.map((placement, i) =>
          placement.then((p) => {
            ready[i] = p;
            placeReady();
          }),
        ),
      );
      if (entries.some((entry) => entry.live)) performance.mark('nolvi:tails');
    },

    async restart(id) {
      const before = get().sessions[id];
      if (before?.status !== 'exited') return null;
      const request = requestOf(before);
      const started = await launch(request, get().hookSettingsPath, get().settings.agentHooks !== false);
      const current = get().sessions[id];
      if (!current) {
        // Killed while it was starting.
        if (!('failure' in started)) await invoke('pty_kill', { id: started.info.id }).catch(() => undefined);
        return null;
      }
      if ('failure' in started) {
        patchSessions(set, new Map([[id, { startError: started.failure, startProblem: started.problem }]]));
        save();
        return null;
      }
      const record = recordFor(request, started.info, started.claudeSessionId, current.workspaceId);
      if (current.folderId) record.folderId = current.folderId;
      set((s) => replaced(s, id, record));
      save();
      endIfEnded(record.id);
      void forget(id);
      void get().refreshProjectInfo(record.id);
      return record.id;
    },

    async continueInFolder(id, folder) {
      const record = get().sessions[id];
      if (record?.status !== 'exited' || !record.claudeSessionId) return null;
      try {
        await copyConversation(record.cwd, record.claudeSessionId, folder);
      } catch (error) {
        patchSessions(set, new Map([[id, { startError: String(error), startProblem: 'folder' as const }]]));
        return null;
      }
      patchSessions(set, new Map([[id, { cwd: folder }]]));
      return get().restart(id);
    },

    async kill(id) {
      await forget(id);
      set((s) => {
        const { [id]: record, ...sessions } = s.sessions;
        const owner = record?.workspaceId;
        const onScreen = owner === undefined || owner === s.activeWorkspaceId || !s.workspaces.some((w) => w.id === owner);
        const workspaces = s.workspaces.map((w) => {
          if (!w.sessionOrder.includes(id)) return w;
          if (w.id === s.activeWorkspaceId) return { ...w, sessionOrder: w.sessionOrder.filter((x) => x !== id) };
          const t = afterKill({ order: w.sessionOrder, layout: w.layout }, id, s.autoTile);
          return { ...w, sessionOrder: t.order, layout: t.layout };
        });
        const next: Partial<AppState> = { sessions, workspaces };
        if (s.searchVisibleFor === id) next.searchVisibleFor = null;
        if (!onScreen) return next;
        const t = afterKill({ order: s.order, layout: s.layout }, id, s.autoTile);
        next.order = t.order;
        next.layout = t.layout;
        const last = t.order.at(-1) ?? null;
        if (s.activeId === id) next.activeId = last;
        if (s.focusId === id) {
          next.focusId = last;
          if (last === null) next.focusMode = 'grid';
        }
        return next;
      });
      save();
    },

    async rename(id, label) {
      await invoke('pty_rename', { id, label }).catch(() => undefined);
      patchSessions(set, new Map([[id, { label }]]));
      save();
    },

    setPaneColor(id, color) {
      patchSessions(set, new Map([[id, { color }]]));
      save();
    },

    markExited(id, ending = {}) {
      const record = get().sessions[id];
      if (!record) return;
      if (!resumeFailed(record, ending, Date.now())) {
        patchSessions(set, new Map([[id, { status: 'exited', activity: 'idle', ending }]]));
        return;
      }
      // Said once, kept across restarts, and left for the user to try again.
      const reason = outputBus.lastLine(id) || 'Claude Code ended at once while resuming this conversation.';
      patchSessions(set, new Map([[id, { status: 'exited', activity: 'idle', ending, startError: reason, startProblem: 'resume' as const }]]));
      save();
    },

    updateActivity(id, activity) {
      // Called for every output chunk: the state changes only when the pane's
      // activity or its burst start does, so a stream of chunks costs one
      // lookup each and re-renders nothing.
      const s = get();
      const record = s.sessions[id];
      if (!record) return;
      const now = Date.now();
      const before = record.busyStartedAt ?? null;
      let busy = before;
      if (activity === 'working') {
        if (record.activity !== 'working' || busy === null) busy = now;
      } else if (record.activity === 'working') {
        const burst = busy === null ? 0 : now - busy;
        // A pane whose agent reports its turns notifies when a turn ends instead.
        const reportsTurns = !!record.agent;
        if (record.kind === 'claude' && !reportsTurns && finishNotifies(burst, now - record.createdAt, s.settings)) {
          void notifyIdle(record.label, record.cwd, s.activeId === id);
        }
        busy = null;
      }
      if (activity === record.activity && busy === before) return;
      set((st) => {
        const current = st.sessions[id];
        if (!current) return st;
        return { sessions: { ...st.sessions, [id]: { ...current, activity, lastActivityAt: now, busyStartedAt: busy } } };
      });
    },

    async syncClaudeSessions() {
      // A pane whose program never started has no conversation to follow but
      // its own; one whose hooks push names its own.
      const candidates = polledClaudePanes(get()).filter((r) => r.startError === undefined);
      if (candidates.length === 0) return;
      const changes = new Map<string, { claudeSessionId: string }>();
      const unresolved: SessionRecord[] = [];
      for (const pane of candidates) {
        const answer = await invoke<string | null>('read_active_session', { paneId: pane.id }).catch(() => null);
        if (typeof answer === 'string' && answer !== '') {
          if (answer !== pane.claudeSessionId) changes.set(pane.id, { claudeSessionId: answer });
        } else {
          unresolved.push(pane);
        }
      }
      for (const panes of groupBy(unresolved, folderKey).values()) {
        const listed = await invoke<string[]>('list_claude_sessions', { cwd: panes[0].cwd, ...onItsMachine(panes[0]) }).catch(
          () => null,
        );
        if (!Array.isArray(listed) || listed.length === 0) continue;
        // A conversation another pane holds (in any workspace, or just named
        // by its own hooks) is never guessed for this one.
        const group = new Set(panes.map((p) => p.id));
        const held = heldConversations(get(), changes, group);
        const free = listed.filter((id) => !held.has(id));
        if (free.length === 0) continue;
        for (const [id, claudeSessionId] of claimConversations(panes, free)) changes.set(id, { claudeSessionId });
      }
      if (patchSessions(set, changes)) save();
    },

    async syncCodexSessions() {
      // A pane whose notify program has named its session keeps that one.
      const reported = new Map<string, { codexSessionId: string }>();
      for (const pane of Object.values(get().sessions).filter((r) => r.kind === 'codex' && !r.pushed)) {
        const answer = await invoke<string | null>('read_active_session', { paneId: pane.id }).catch(() => null);
        if (typeof answer === 'string' && answer !== '') reported.set(pane.id, { codexSessionId: answer });
      }
      if (patchSessions(set, reported)) save();
      const waiting = (s: AppState) =>
        Object.values(s.sessions).filter((r) => r.kind === 'codex' && !r.codexSessionId && !reported.has(r.id));
      // Each machine lists the sessions its own Codex wrote.
      for (const [machine, before] of groupBy(waiting(get()), machineKey)) {
        const afterMs = Math.min(...before.map((r) => r.createdAt));
        const listed = await invoke<string[]>('list_codex_sessions_since', { afterMs, ...onItsMachine(before[0]) }).catch(
          () => null,
        );
        if (!Array.isArray(listed) || listed.length === 0) continue;
        // Re-read: panes may have been killed or given an id while we waited.
        const s = get();
        const used = new Set(Object.values(s.sessions).flatMap((r) => (r.codexSessionId ? [r.codexSessionId] : [])));
        const newestFirst = waiting(s)
          .filter((r) => machineKey(r) === machine)
          .sort((a, b) => b.createdAt - a.createdAt);
        const changes = new Map<string, { codexSessionId: string }>();
        for (const pane of newestFirst) {
          const id = takeFree(listed, used);
          if (id === undefined) break;
          changes.set(pane.id, { codexSessionId: id });
        }
        if (patchSessions(set, changes)) save();
      }
    },

    async refreshActivityLabels() {
      const changes = new Map<string, { currentActivity: string | null }>();
      for (const pane of polledClaudePanes(get())) {
        const answer = await invoke<string | null>('read_pane_activity', { paneId: pane.id }).catch(() => null);
        changes.set(pane.id, { currentActivity: typeof answer === 'string' ? answer : null });
      }
      patchSessions(set, changes);
    },

    async refreshStats(id) {
      const s = get();
      // Codex panes have no hooks that push; they are asked every time.
      const polled = (r: SessionRecord) => r.kind === 'codex' || (r.kind === 'claude' && mayBeWriting(r));
      const panes = id === undefined ? orderedSessions(s).filter(polled) : s.sessions[id] ? [s.sessions[id]] : [];
      const changes = new Map<string, { stats: SessionStats }>();
      for (const pane of panes) {
        // A conversation's transcript is on the machine its agent runs on.
        const there = onItsMachine(pane);
        const ask =
          pane.kind === 'claude' && pane.claudeSessionId
            ? invoke<SessionStats | null>('claude_session_stats', { cwd: pane.cwd, sessionId: pane.claudeSessionId, ...there })
            : pane.kind === 'codex' && pane.codexSessionId
              ? invoke<SessionStats | null>('codex_session_stats', { sessionId: pane.codexSessionId, ...there })
              : null;
        const stats = ask && (await ask.catch(() => null));
        if (stats !== null && typeof stats === 'object') changes.set(pane.id, { stats });
      }
      patchSessions(set, changes);
    },

    async refreshProjectInfo(ids) {
      const s = get();
      const named = typeof ids === 'string' ? [ids] : ids;
      const targets = named === undefined ? orderedSessions(s) : named.flatMap((id) => (s.sessions[id] ? [s.sessions[id]] : []));
      // Panes of one folder share one answer; a folder is read on the machine it is on.
      const asked = new Map<string, Promise<{ root?: unknown; branch?: unknown; worktreeOf?: unknown } | null>>();
      const answers = await Promise.all(
        targets.map((r) => {
          const folder = folderKey(r);
          let answer = asked.get(folder);
          if (!answer) {
            answer = invoke<{ root?: unknown; branch?: unknown; worktreeOf?: unknown } | null>('git_repo_info', {
              cwd: r.cwd,
              ...onItsMachine(r),
            }).catch(() => null);
            asked.set(folder, answer);
          }
          return answer;
        }),
      );
      const changes = new Map<string, { projectRoot: string | null; gitBranch: string | null; worktreeOf: string | null }>();
      targets.forEach((r, i) => {
        const info = answers[i];
        if (info === null || typeof info !== 'object') return;
        changes.set(r.id, {
          projectRoot: typeof info.root === 'string' ? info.root : null,
          gitBranch: typeof info.branch === 'string' ? info.branch : null,
          worktreeOf: typeof info.worktreeOf === 'string' ? info.worktreeOf : null,
        });
      });
      patchSessions(set, changes);
    },
  };
};
