// @vitest-environment jsdom
import { backend, resetStore, workspace } from './testing/fakeBackend';
import { useAppStore } from '.';
import type { SessionRecord } from './types';
import { notifyIdle } from '../bridge/notify';
import { claimConversations } from './sessionSlice';
import { outputBus } from '../bridge/outputBus';
import { forgetMachineHooks } from './machineHooks';

vi.mock('../bridge/bridge', () => import('./testing/fakeBackend').then((m) => m.bridgeModule));
vi.mock('../bridge/notify', () => ({ notifyIdle: vi.fn(async () => undefined) }));

const store = useAppStore;
const state = () => store.getState();
const HOOK = '/home/u/.claude/nolvi/hook-settings.json';

beforeEach(() => {
  resetStore(store);
  vi.mocked(notifyIdle).mockClear();
});
afterEach(() => vi.useRealTimers());

describe('spawn', () => {
  it.each<[string, string | undefined, unknown, string | null, string[]]>([
    ['a known conversation with a transcript', 'c-1', true, HOOK, ['--resume', 'c-1', '--settings', HOOK]],
    ['a known conversation without a transcript', 'c-1', false, HOOK, ['--session-id', 'c-1', '--settings', HOOK]],
    ['a failing transcript check', 'c-1', 'throw', null, ['--session-id', 'c-1']],
  ])('Claude with %s', async (_, claudeSessionId, exists, hookSettingsPath, args) => {
    store.setState({ hookSettingsPath });
    backend.on('claude_session_exists', () => {
      if (exists === 'throw') throw 'unreadable';
      return exists;
    });
    const record = await state().spawn({ label: 'c', cwd: '/r', kind: 'claude', claudeSessionId });
    expect(backend.argsOf('claude_session_exists')).toEqual([{ cwd: '/r', sessionId: 'c-1' }]);
    expect(backend.argsOf('pty_spawn')).toEqual([{ label: 'c', cwd: '/r', command: 'claude', args, rows: 32, cols: 120 }]);
    expect(record.claudeSessionId).toBe('c-1');
  });

  it('a new Claude conversation gets a fresh id and no transcript check', async () => {
    const record = await state().spawn({ label: 'c', cwd: '/r', kind: 'claude' });
    expect(backend.argsOf('claude_session_exists')).toEqual([]);
    expect(record.claudeSessionId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(record.args).toEqual(['--session-id', record.claudeSessionId]);
  });

  it('shell and Codex panes run through the login shell', async () => {
    await state().spawn({ label: 's', cwd: '/r', kind: 'shell' });
    await state().spawn({ label: 'x', cwd: '/r', kind: 'codex', codexSessionId: 'cx' });
    expect(backend.argsOf('pty_spawn').map((a) => [a.command, a.args])).toEqual([
      ['/bin/bash', ['-l']],
      ['/bin/bash', ['-i', '-l', '-c', 'sleep 0.4 && exec codex resume cx']],
    ]);
  });

  it.each<[string, boolean, string[], string]>([
    ['on', true, ['--settings', '/srv/home/.claude/nolvi/hook-settings.json'], `-c 'notify=["/srv/home/.local/bin/nolvi-hook","--codex","'"$NOLVI_PANE_ID"'"]' `],
    ['off', false, ['--settings', '/srv/home/.claude/nolvi/hook-settings.json'], ''],
  ])('agents on another machine run that machine’s hooks, hooks %s', async (_, enabled, claudeArgs, notify) => {
    store.setState({ hookSettingsPath: HOOK, settings: { ...state().settings, agentHooks: enabled } });
    forgetMachineHooks('build');
    const there = (a: Record<string, unknown>, answer: string) => (a.machine === 'build' ? answer : '/here');
    backend.on('ensure_nolvi_hook_settings', (a) => there(a, '/srv/home/.claude/nolvi/hook-settings.json'));
    backend.on('disable_nolvi_hooks', (a) => there(a, '/srv/home/.claude/nolvi/hook-settings.json'));
    backend.on('nolvi_hook_program', (a) => there(a, '/srv/home/.local/bin/nolvi-hook'));
    backend.on('default_shell', (a) => there(a, '/bin/zsh'));
    await state().spawn({ label: 'c', cwd: '', kind: 'claude', machine: 'build' });
    await state().spawn({ label: 'x', cwd: '', kind: 'codex', machine: 'build' });
    const [claude, codex] = backend.argsOf('pty_spawn');
    expect(claude).toMatchObject({ machine: 'build', command: 'claude' });
    expect((claude.args as string[]).slice(2)).toEqual(claudeArgs);
    expect(codex).toMatchObject({ machine: 'build', command: '/bin/zsh', args: ['-i', '-l', '-c', `sleep 0.4 && exec codex${notify ? ` ${notify.trim()}` : ''}`] });
    // Asked once for both panes.
    expect(backend.argsOf(enabled ? 'ensure_nolvi_hook_settings' : 'disable_nolvi_hooks')).toEqual([{ machine: 'build' }]);
  });

  it('builds the record from the backend answer and the request', async () => {
    backend.on('pty_spawn', () => ({ id: 'uuid-1', label: 'L', cwd: '/real', command: 'claude', args: ['x'] }));
    const record = await state().spawn({ label: 'l', cwd: '/r', kind: 'shell', color: '#9ece6a' });
    expect(record).toMatchObject({
      id: 'uuid-1',
      label: 'L',
      cwd: '/real',
      command: 'claude',
      args: ['x'],
      kind: 'shell',
      color: '#9ece6a',
      workspaceId: 'ws:a',
      status: 'running',
      activity: 'working',
    });
    expect(record.claudeSessionId).toBeUndefined();
    expect(record.lastActivityAt).toBe(record.createdAt);
    expect(state().sessions['uuid-1']).toBe(record);
    expect(backend.argsOf('git_repo_info')).toEqual([{ cwd: '/real' }]);
    expect((backend.lastSaved().sessions as Array<{ id: string }>).map((e) => e.id)).toEqual(['uuid-1']);
  });

  it('a failing start rejects with the backend error and changes nothing', async () => {
    backend.on('pty_spawn', () => {
      throw 'spawn failed: No such file or directory';
    });
    const before = state();
    await expect(state().spawn({ label: 'c', cwd: '/r', kind: 'shell' })).rejects.toBe('spawn failed: No such file or directory');
    expect(state()).toBe(before);
    expect(backend.argsOf('state_save')).toEqual([]);
  });

  it('a pane for an unknown workspace lands in the one on screen', async () => {
    const record = await state().spawn({ label: 'c', cwd: '/r', kind: 'shell', workspaceId: 'ws:gone' });
    expect(record.workspaceId).toBe('ws:a');
    expect(state().order).toEqual([record.id]);
  });
});

describe('rename and colour', () => {
  it.each([[null], ['not found']])('rename keeps the new label whatever the backend answers (%s)', async (error) => {
    await state().spawn({ label: 'a', cwd: '/', kind: 'shell' });
    backend.on('pty_rename', () => {
      if (error) throw error;
      return null;
    });
    await state().rename('p1', 'b');
    expect(backend.argsOf('pty_rename')).toEqual([{ id: 'p1', label: 'b' }]);
    expect(state().sessions.p1.label).toBe('b');
    expect(backend.lastSaved().session_labels).toEqual({ p1: 'b' });
  });

  it('setPaneColor sets and clears the tag', async () => {
    await state().spawn({ label: 'a', cwd: '/', kind: 'shell' });
    const savedColors = () => (backend.lastSaved().sessions as Array<Record<string, unknown>>).map((e) => e.color);
    state().setPaneColor('p1', '#bb9af7');
    expect(state().sessions.p1.color).toBe('#bb9af7');
    expect(savedColors()).toEqual(['#bb9af7']);
    state().setPaneColor('p1', null);
    expect(state().sessions.p1.color).toBeNull();
    expect(savedColors()).toEqual([null]);
  });
});

describe('updateActivity', () => {
  const T0 = 1_700_000_000_000;

  /** A pane spawned at T0 that starts printing `startAfter` ms later and falls idle after `burst` ms. */
  async function burst(kind: SessionRecord['kind'], startAfter: number, burstMs: number, active = false) {
    vi.useFakeTimers({ now: T0 });
    const { id } = await state().spawn({ label: 'agent', cwd: '/r', kind });
    state().updateActivity(id, 'idle');
    if (!active) state().setActive(null);
    vi.setSystemTime(T0 + startAfter);
    for (let t = 0; t < burstMs; t += 100) {
      vi.setSystemTime(T0 + startAfter + t);
      state().updateActivity(id, 'working');
    }
    vi.setSystemTime(T0 + startAfter + burstMs);
    state().updateActivity(id, 'idle');
    return id;
  }

  it.each<[string, SessionRecord['kind'], number, number, number | undefined, boolean]>([
    ['a long Claude burst', 'claude', 10_000, 3_000, undefined, true],
    ['a short Claude burst', 'claude', 10_000, 1_500, undefined, false],
    ['a Claude burst right at the minimum', 'claude', 10_000, 2_000, undefined, true],
    ['a Claude burst of a young pane', 'claude', 1_000, 3_000, undefined, false],
    ['a shell burst', 'shell', 10_000, 60_000, undefined, false],
    ['a Codex burst', 'codex', 10_000, 60_000, undefined, false],
    ['a burst below a raised minimum', 'claude', 10_000, 3_000, 5_000, false],
    ['a burst above a lowered minimum', 'claude', 10_000, 1_000, 500, true],
  ])('%s', async (_, kind, startAfter, burstMs, notifyBurstMs, notifies) => {
    if (notifyBurstMs !== undefined) state().updateSettings({ notifyBurstMs });
    const id = await burst(kind, startAfter, burstMs);
    expect(state().sessions[id]).toMatchObject({ activity: 'idle', busyStartedAt: null });
    expect(vi.mocked(notifyIdle).mock.calls).toEqual(notifies ? [['agent', '/r', false]] : []);
  });

  it('tells the notification whether the pane is the active one', async () => {
    await burst('claude', 10_000, 3_000, true);
    expect(vi.mocked(notifyIdle).mock.calls).toEqual([['agent', '/r', true]]);
  });

  it('marks the start of a burst once and the idle moment', async () => {
    vi.useFakeTimers({ now: T0 });
    const { id } = await state().spawn({ label: 'a', cwd: '/', kind: 'claude' });
    vi.setSystemTime(T0 + 50);
    state().updateActivity(id, 'working');
    vi.setSystemTime(T0 + 900);
    state().updateActivity(id, 'working');
    expect(state().sessions[id]).toMatchObject({ activity: 'working', busyStartedAt: T0 + 50 });
    vi.setSystemTime(T0 + 1700);
    state().updateActivity(id, 'idle');
    expect(state().sessions[id]).toMatchObject({ activity: 'idle', busyStartedAt: null, lastActivityAt: T0 + 1700 });
    vi.setSystemTime(T0 + 2000);
    state().updateActivity(id, 'working');
    expect(state().sessions[id]).toMatchObject({ activity: 'working', busyStartedAt: T0 + 2000, lastActivityAt: T0 + 2000 });
  });

  it('a stream of chunks changes the store only when the burst starts', async () => {
    const { id } = await state().spawn({ label: 'a', cwd: '/', kind: 'claude' });
    state().updateActivity(id, 'idle');
    const listener = vi.fn();
    const unsubscribe = store.subscribe(listener);
    for (let i = 0; i < 1000; i++) state().updateActivity(id, 'working');
    state().updateActivity(id, 'idle');
    state().updateActivity(id, 'idle');
    unsubscribe();
    expect(listener).toHaveBeenCalledTimes(2);
  });

  it('ignores unknown panes and an exited pane stays exited', async () => {
    state().updateActivity('nobody', 'working');
    const { id } = await state().spawn({ label: 'a', cwd: '/', kind: 'shell' });
    state().markExited(id);
    state().updateActivity(id, 'idle');
    expect(Object.keys(state().sessions)).toEqual([id]);
    expect(state().sessions[id]).toMatchObject({ status: 'exited', activity: 'idle' });
  });
});

describe('a program that ends before its pane is placed', () => {
  it('ends its pane at once, as a failed resume when Claude Code could not resume', async () => {
    backend.on('claude_session_exists', () => true);
    // The exit is heard before the answer that names the session.
    backend.on('pty_spawn', (a) => {
      outputBus.adopt('early', new TextEncoder().encode('No conversation found with session ID: conv-9\r\n'), { code: 1 });
      return { id: 'early', label: a.label, cwd: a.cwd, command: a.command, args: a.args };
    });
    const record = await state().spawn({ label: 'agent', cwd: '/r', kind: 'claude', claudeSessionId: 'conv-9' });
    expect(record).toMatchObject({ status: 'exited', startProblem: 'resume', startError: 'No conversation found with session ID: conv-9' });
    expect(state().sessions.early).toMatchObject({ status: 'exited', ending: { code: 1 } });
  });
});

describe('a session whose host went away', () => {
  it('says why, is not saved that way, and starts again in its place resuming its conversation', async () => {
    backend.on('claude_session_exists', () => true);
    const { id } = await state().spawn({ label: 'agent', cwd: '/r', kind: 'claude', claudeSessionId: 'conv-1', color: '#9ece6a' });
    state().markExited(id, { reason: 'the session host stopped' });
    expect(state().sessions[id]).toMatchObject({ status: 'exited', ending: { reason: 'the session host stopped' } });
    await state().persist();
    expect(backend.lastSaved().sessions).toEqual([expect.not.objectContaining({ ending: expect.anything() })]);

    await state().restart(id);
    const [started] = state().order;
    expect(started).not.toBe(id);
    expect(state().sessions[started]).toMatchObject({ status: 'running', claudeSessionId: 'conv-1', color: '#9ece6a' });
    expect(state().sessions[started].ending).toBeUndefined();
    expect(backend.argsOf('pty_spawn').at(-1)?.args).toEqual(['--resume', 'conv-1']);
  });
});

describe('syncClaudeSessions', () => {
  const pane = (id: string, claudeSessionId?: string) => ({ id, claudeSessionId }) as SessionRecord;

  it.each<[string, SessionRecord[], string[], Record<string, string>]>([
    ['a lone pane follows the newest conversation', [pane('a', 'old')], ['n1', 'old'], { a: 'n1' }],
    ['a lone pane already on the newest', [pane('a', 'n1')], ['n1', 'old'], {}],
    ['the second pane takes the newest unclaimed', [pane('a', 'n2'), pane('b')], ['n1', 'n2', 'n3'], { b: 'n1' }],
    ['panes share the list in order', [pane('a', 'x'), pane('b', 'y')], ['n1', 'n2'], { a: 'n1', b: 'n2' }],
    ['a pane finds nothing left', [pane('a', 'n1'), pane('b'), pane('c')], ['n1', 'n2'], { b: 'n2' }],
  ])('%s', (_, panes, listed, expected) => {
    expect(Object.fromEntries(claimConversations(panes, listed))).toEqual(expected);
  });

  it('prefers each pane’s own active-session file, then the folder listing', async () => {
    for (const cwd of ['/r', '/r', '/r', '/q']) await state().spawn({ label: 'c', cwd, kind: 'claude', claudeSessionId: `own-${cwd}` });
    await state().spawn({ label: 's', cwd: '/r', kind: 'shell' });
    store.setState({ workspaces: [...state().workspaces, workspace('ws:b')] });
    await state().spawn({ label: 'elsewhere', cwd: '/r', kind: 'claude', claudeSessionId: 'other-ws', workspaceId: 'ws:b' });
    backend.on('read_active_session', (a) => (a.paneId === 'p1' ? 'from-hook' : a.paneId === 'p2' ? '' : null));
    backend.on('list_claude_sessions', (a) => (a.cwd === '/r' ? ['n1', 'n2'] : []));
    const saves = backend.argsOf('state_save').length;

    await state().syncClaudeSessions();
    expect(backend.argsOf('read_active_session').map((a) => a.paneId)).toEqual(['p1', 'p2', 'p3', 'p4']);
    expect(backend.argsOf('list_claude_sessions')).toEqual([{ cwd: '/r' }, { cwd: '/q' }]);
    const ids = (id: string) => state().sessions[id].claudeSessionId;
    expect([ids('p1'), ids('p2'), ids('p3'), ids('p4'), ids('p6')]).toEqual(['from-hook', 'n1', 'n2', 'own-/q', 'other-ws']);
    expect(backend.argsOf('state_save').length).toBe(saves + 1);
  });

  it('never guesses a conversation that another pane holds, in any workspace', async () => {
    store.setState({ workspaces: [...state().workspaces, workspace('ws:b')] });
    await state().spawn({ label: 'there', cwd: '/r', kind: 'claude', claudeSessionId: 'n1', workspaceId: 'ws:b' });
    await state().spawn({ label: 'hooked', cwd: '/q', kind: 'claude', claudeSessionId: 'x' });
    await state().spawn({ label: 'lone', cwd: '/r', kind: 'claude', claudeSessionId: 'mine' });
    await state().spawn({ label: 'empty', cwd: '/e', kind: 'claude', claudeSessionId: 'e0' });
    // p2's hooks have just named n2 (newest in /r): it is held as well.
    backend.on('read_active_session', (a) => (a.paneId === 'p2' ? 'n2' : null));
    backend.on('list_claude_sessions', (a) => (a.cwd === '/r' ? ['n1', 'n2', 'n3'] : a.cwd === '/e' ? ['n1'] : []));

    await state().syncClaudeSessions();
    const ids = ['p1', 'p2', 'p3', 'p4'].map((id) => state().sessions[id].claudeSessionId);
    expect(ids).toEqual(['n1', 'n2', 'n3', 'e0']);
  });

  it('saves nothing when nothing changed', async () => {
    await state().spawn({ label: 'c', cwd: '/r', kind: 'claude', claudeSessionId: 'n1' });
    backend.on('list_claude_sessions', () => ['n1']);
    const before = state();
    const saves = backend.argsOf('state_save').length;
    await state().syncClaudeSessions();
    expect(state()).toBe(before);
    expect(backend.argsOf('state_save').length).toBe(saves);
  });
});

describe('syncCodexSessions', () => {
  it('gives the newest panes the listed ids in order and skips ids in use', async () => {
    vi.useFakeTimers({ now: 1000 });
    await state().spawn({ label: 'old', cwd: '/', kind: 'codex' });
    vi.setSystemTime(2000);
    await state().spawn({ label: 'mid', cwd: '/', kind: 'codex' });
    vi.setSystemTime(3000);
    await state().spawn({ label: 'new', cwd: '/', kind: 'codex' });
    await state().spawn({ label: 'known', cwd: '/', kind: 'codex', codexSessionId: 'used' });
    backend.on('list_codex_sessions_since', () => ['first', 'used', 'second']);

    await state().syncCodexSessions();
    expect(backend.argsOf('list_codex_sessions_since')).toEqual([{ afterMs: 1000 }]);
    const ids = ['p1', 'p2', 'p3', 'p4'].map((id) => state().sessions[id].codexSessionId);
    expect(ids).toEqual([undefined, 'second', 'first', 'used']);
    const saved = backend.lastSaved().sessions as Array<Record<string, unknown>>;
    expect(saved.map((e) => e.codex_session_id)).toEqual([null, 'second', 'first', 'used']);
  });

  it('a pane on another machine takes its id, and a Claude pane its conversation, from that machine’s listing', async () => {
    vi.useFakeTimers({ now: 1000 });
    await state().spawn({ label: 'here', cwd: '/w', kind: 'codex' });
    vi.setSystemTime(2000);
    await state().spawn({ label: 'there', cwd: '/w', kind: 'codex', machine: 'build' });
    await state().spawn({ label: 'claude there', cwd: '/w', kind: 'claude', machine: 'build' });
    backend.on('list_codex_sessions_since', (a) => (a.machine === 'build' ? ['far'] : ['near']));
    backend.on('list_claude_sessions', (a) => (a.machine === 'build' ? ['c-far'] : ['c-near']));
    await state().syncCodexSessions();
    await state().syncClaudeSessions();
    expect(backend.argsOf('list_codex_sessions_since')).toEqual([{ afterMs: 1000 }, { afterMs: 2000, machine: 'build' }]);
    expect(backend.argsOf('list_claude_sessions')).toEqual([{ cwd: '/w', machine: 'build' }]);
    expect(['p1', 'p2'].map((id) => state().sessions[id].codexSessionId)).toEqual(['near', 'far']);
    expect(state().sessions.p3.claudeSessionId).toBe('c-far');
  });

  it('asks nothing when every Codex pane has its id', async () => {
    await state().spawn({ label: 'k', cwd: '/', kind: 'codex', codexSessionId: 'k' });
    await state().syncCodexSessions();
    expect(backend.argsOf('list_codex_sessions_since')).toEqual([]);
  });
});

describe('per-pane facts', () => {
  const stats = {
    input_tokens: 1,
    output_tokens: 2,
    cache_creation_tokens: 3,
    cache_read_tokens: 4,
    message_count: 5,
    model: 'claude-x',
    cost_usd: 0.5,
  };

  it('fill activity, stats and project of the panes on screen', async () => {
    await state().spawn({ label: 'c', cwd: '/r', kind: 'claude', claudeSessionId: 'c1' });
    await state().spawn({ label: 's', cwd: '/q', kind: 'shell' });
    backend.on('read_pane_activity', (a) => (a.paneId === 'p1' ? 'Editing x.ts' : null));
    backend.on('claude_session_stats', () => stats);
    backend.on('git_repo_info', (a) => (a.cwd === '/r' ? { root: '/r', branch: 'main' } : { root: null, branch: null }));

    await state().refreshActivityLabels();
    await state().refreshStats();
    await state().refreshProjectInfo();
    expect(backend.argsOf('read_pane_activity')).toEqual([{ paneId: 'p1' }]);
    expect(backend.argsOf('claude_session_stats')).toEqual([{ cwd: '/r', sessionId: 'c1' }]);
    expect(state().sessions.p1).toMatchObject({ currentActivity: 'Editing x.ts', stats, projectRoot: '/r', gitBranch: 'main' });
    expect([state().sessions.p2.projectRoot ?? null, state().sessions.p2.gitBranch ?? null]).toEqual([null, null]);
  });

  it('of a pane on another machine are read there, and a folder of the same path here is asked apart', async () => {
    backend.on('ensure_nolvi_hook_settings', () => null);
    await state().spawn({ label: 'here', cwd: '/srv', kind: 'claude', claudeSessionId: 'c1' });
    await state().spawn({ label: 'there', cwd: '/srv', kind: 'claude', claudeSessionId: 'c2', machine: 'build' });
    await state().spawn({ label: 'x', cwd: '/srv', kind: 'codex', codexSessionId: 'x1', machine: 'build' });
    backend.on('claude_session_stats', (a) => (a.machine === 'build' ? stats : null));
    backend.on('codex_session_stats', () => null);
    backend.on('git_repo_info', (a) => (a.machine === 'build' ? { root: '/srv', branch: 'far' } : { root: '/srv', branch: 'near' }));
    backend.calls = [];
    await state().refreshStats();
    await state().refreshProjectInfo();
    expect(backend.argsOf('claude_session_stats')).toEqual([
      { cwd: '/srv', sessionId: 'c1' },
      { cwd: '/srv', sessionId: 'c2', machine: 'build' },
    ]);
    expect(backend.argsOf('codex_session_stats')).toEqual([{ sessionId: 'x1', machine: 'build' }]);
    expect(backend.argsOf('git_repo_info')).toEqual([{ cwd: '/srv' }, { cwd: '/srv', machine: 'build' }]);
    expect(['p1', 'p2', 'p3'].map((id) => state().sessions[id].gitBranch)).toEqual(['near', 'far', 'far']);
    expect(state().sessions.p2.stats).toEqual(stats);
  });

  it('change nothing when the answers are the same, fail or name gone panes', async () => {
    await state().spawn({ label: 'c', cwd: '/r', kind: 'claude', claudeSessionId: 'c1' });
    await state().refreshActivityLabels();
    await state().refreshProjectInfo();
    const before = state();
    await state().refreshActivityLabels();
    await state().refreshProjectInfo();
    await state().refreshProjectInfo('gone');
    backend.on('git_repo_info', () => {
      throw 'boom';
    });
    backend.on('read_pane_activity', () => {
      throw 'boom';
    });
    await state().refreshProjectInfo();
    expect(state()).toBe(before);
  });
});

describe('restoreAll', () => {
  const live = (id: string) => ({
    request: { label: id, cwd: '/r', kind: 'shell' as const },
    live: { id, label: id, cwd: '/r', command: '/bin/sh', args: [] },
  });

  it.each([
    { answering: 'in order', order: ['a', 'b', 'c'], placedAfter: [['a'], ['a', 'b'], ['a', 'b', 'c']] },
    { answering: 'last first', order: ['c', 'b', 'a'], placedAfter: [[], [], ['a', 'b', 'c']] },
    { answering: 'second first', order: ['b', 'a', 'c'], placedAfter: [[], ['a', 'b'], ['a', 'b', 'c']] },
  ])('places each pane once it and those before it are ready, never out of order (answers $answering)', async ({ order, placedAfter }) => {
    const answers = new Map<string, () => void>();
    backend.on(
      'pty_replay',
      (a) => new Promise((resolve) => answers.set(a.id as string, () => resolve({ dataB64: btoa(`${a.id as string}$ `), start: 0, end: 3 }))),
    );
    const done = state().restoreAll(['a', 'b', 'c'].map(live));
    await vi.waitFor(() => expect(answers.size).toBe(3));
    for (const [i, id] of order.entries()) {
      answers.get(id)!();
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(state().order).toEqual(placedAfter[i]);
    }
    await done;
    // Each asked for the newest output first, as much as a last screen needs.
    expect(backend.argsOf('pty_replay').map((a) => Object.keys(a).sort())).toEqual([['id', 'last'], ['id', 'last'], ['id', 'last']]);
  });
});
