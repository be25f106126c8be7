// @vitest-environment jsdom
import { backend, emptyState, resetStore, workspace } from './testing/fakeBackend';
import { createAppStore, DEFAULT_SETTINGS, useAppStore } from '.';
import type { LayoutNode } from './types';
import { outputBus } from '../bridge/outputBus';

vi.mock('../bridge/bridge', () => import('./testing/fakeBackend').then((m) => m.bridgeModule));

const PERSISTED_KEYS = [
  'active_workspace_id',
  'collapsed',
  'current_cwd',
  'folders',
  'layout',
  'machines',
  'project_order',
  'session_labels',
  'sessions',
  'settings',
  'sidebar_collapsed',
  'tasks',
  'workspaces',
];

beforeEach(() => resetStore(useAppStore));

describe('persist', () => {
  it('sends exactly the thirteen keys, with the working copy folded into the active workspace', async () => {
    const store = useAppStore;
    await store.getState().spawn({ label: 'one', cwd: '/w', kind: 'shell', color: '#f7768e' });
    store.setState({ workspaces: [...store.getState().workspaces, workspace('ws:b', 'Other')] });
    await store.getState().spawn({ label: 'two', cwd: '/x', kind: 'codex', codexSessionId: 'cx', workspaceId: 'ws:b' });
    const folder = store.getState().addFolder('Stuff');
    store.getState().setSessionFolder('p1', folder);
    store.getState().setCollapsed('k', true);
    store.setState({ tasks: [{ id: 't', title: 'T', status: 'todo', paneId: null, createdAt: 1, completedAt: null }] });
    await store.getState().persist();

    const saved = backend.lastSaved();
    expect(Object.keys(saved).sort()).toEqual(PERSISTED_KEYS);
    expect(saved).toMatchObject({
      layout: 'p1',
      session_labels: { p1: 'one', p2: 'two' },
      current_cwd: null,
      sidebar_collapsed: false,
      active_workspace_id: 'ws:a',
      settings: DEFAULT_SETTINGS,
      tasks: [{ id: 't' }],
      folders: [{ id: folder, name: 'Stuff', parentId: null, color: null }],
      project_order: [folder],
      collapsed: { k: true },
      machines: [],
    });
    expect(saved.sessions).toEqual([
      {
        label: 'one',
        cwd: '/w',
        kind: 'shell',
        claude_session_id: null,
        codex_session_id: null,
        color: '#f7768e',
        folder_id: folder,
        workspace_id: 'ws:a',
        id: 'p1',
        start_error: null,
        start_problem: null,
        machine: null,
      },
      {
        label: 'two',
        cwd: '/x',
        kind: 'codex',
        claude_session_id: null,
        codex_session_id: 'cx',
        color: null,
        folder_id: null,
        workspace_id: 'ws:b',
        id: 'p2',
        start_error: null,
        start_problem: null,
        machine: null,
      },
    ]);
    expect(saved.workspaces).toEqual([
      expect.objectContaining({
        id: 'ws:a',
        sessionOrder: ['p1'],
        folders: [expect.objectContaining({ id: folder })],
        projectOrder: [folder],
        collapsed: { k: true },
        layout: 'p1',
        treeSelectionId: null,
        gridScope: 'all',
      }),
      expect.objectContaining({ id: 'ws:b', sessionOrder: ['p2'] }),
    ]);
  });

  it.each([
    ['', null],
    ['/srv', '/srv'],
  ])('saves the current folder %j as %j', async (cwd, expected) => {
    useAppStore.getState().setCurrentCwd(cwd);
    await Promise.resolve();
    expect(backend.lastSaved().current_cwd).toBe(expected);
  });

  it('saves nothing before the saved state is back', async () => {
    useAppStore.setState({ ready: false });
    useAppStore.getState().toggleSidebar();
    await useAppStore.getState().persist();
    expect(backend.argsOf('state_save')).toEqual([]);
  });

  it('swallows a failing save', async () => {
    backend.on('state_save', () => {
      throw 'disk full';
    });
    await expect(useAppStore.getState().persist()).resolves.toBeUndefined();
  });
});

/** Runs `init` on a fresh store against the given saved state. */
async function initWith(saved: Record<string, unknown>) {
  backend.on('state_load', () => ({ ...emptyState(), ...saved }));
  const store = createAppStore();
  await store.getState().init();
  return store;
}

describe('init', () => {
  it('builds one "Default" workspace from a state of the single-workspace form', async () => {
    const folders = [{ id: 'folder:1', name: 'F', parentId: null, color: null, createdAt: 5 }];
    for (const workspaces of [[], [{ id: 'ws:x', name: 'X' }, 'junk'], [{ name: 'no id' }]]) {
      const s = (
        await initWith({
          workspaces,
          folders,
          project_order: ['folder:1'],
          collapsed: { 'folder:1': true },
          layout: null,
        })
      ).getState();
      expect(s.workspaces).toHaveLength(1);
      expect(s.workspaces[0]).toMatchObject({ name: 'Default', sessionOrder: [], folders, projectOrder: ['folder:1'] });
      expect(s.workspaces[0].id).toMatch(/^ws:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
      expect(s).toMatchObject({
        activeWorkspaceId: s.workspaces[0].id,
        folders,
        projectOrder: ['folder:1'],
        collapsed: { 'folder:1': true },
        treeSelectionId: null,
        gridScope: 'all',
        ready: true,
      });
    }
  });

  it.each([
    ['a saved id', 'ws:b', 'ws:b'],
    ['an unknown id', 'ws:gone', 'ws:a'],
    ['no id', null, 'ws:a'],
  ])('with %s activates the right workspace', async (_, wanted, expected) => {
    const s = (
      await initWith({
        workspaces: [
          workspace('ws:a', 'A', { sessionOrder: ['old'] }),
          workspace('ws:b', 'B', { folders: [], treeSelectionId: '/repo', gridScope: 'current', sessionOrder: ['old2'] }),
        ],
        active_workspace_id: wanted,
      })
    ).getState();
    expect(s.activeWorkspaceId).toBe(expected);
    expect(s.workspaces.map((w) => w.sessionOrder)).toEqual([[], []]);
    expect(s.treeSelectionId).toBe(expected === 'ws:b' ? '/repo' : null);
    expect(s.gridScope).toBe(expected === 'ws:b' ? 'current' : 'all');
  });

  it('falls back when the backend fails every start-up question', async () => {
    backend.reset();
    for (const cmd of ['default_cwd', 'ensure_nolvi_hook_settings', 'state_load']) {
      backend.on(cmd, () => {
        throw 'broken';
      });
    }
    const store = createAppStore();
    await store.getState().init();
    expect(store.getState()).toMatchObject({
      currentCwd: '',
      hookSettingsPath: null,
      settings: DEFAULT_SETTINGS,
      autoTile: true,
      sidebarCollapsed: false,
      tasks: [],
      ready: true,
    });
    expect(store.getState().workspaces).toEqual([expect.objectContaining({ name: 'Default' })]);
    // The file the backend could not read is never overwritten in this run.
    await store.getState().addWorkspace();
    await store.getState().persist();
    expect(backend.argsOf('state_save')).toEqual([]);
  });

  it.each([
    ['', '/home/u'],
    [null, '/home/u'],
    ['/srv', '/srv'],
  ])('takes the current folder %j as %j', async (saved, expected) => {
    const s = (await initWith({ current_cwd: saved })).getState();
    expect(s.currentCwd).toBe(expected);
    expect(s.hookSettingsPath).toBe('/home/u/.claude/nolvi/hook-settings.json');
  });

  it('merges saved settings over the defaults key by key and keeps unknown keys', async () => {
    const store = await initWith({ settings: { fontSize: 16, defaultAutoTile: false, futureKey: [1] } });
    expect(store.getState().settings).toEqual({ ...DEFAULT_SETTINGS, fontSize: 16, defaultAutoTile: false, futureKey: [1] });
    expect(store.getState().autoTile).toBe(false);
    store.getState().updateSettings({ fontSize: 12 });
    expect(backend.lastSaved().settings).toMatchObject({ fontSize: 12, futureKey: [1] });
  });

  it('respawns saved sessions in order into their workspaces, with their folders, and saves them all', async () => {
    backend.on('claude_session_exists', (a) => a.sessionId === 'conv-1');
    backend.on('git_repo_info', () => ({ root: '/r', branch: 'main' }));
    backend.on('pty_spawn', (a) => {
      if (a.label === 'broken') throw 'spawn failed: No such file or directory';
      return { id: `new-${a.label}`, label: a.label, cwd: a.cwd, command: a.command, args: a.args };
    });
    const saved = {
      workspaces: [workspace('ws:a', 'A'), workspace('ws:b', 'B')],
      active_workspace_id: 'ws:a',
      sessions: [
        { label: 'c', cwd: '/r', kind: 'claude', claude_session_id: 'conv-1', color: '#7aa2f7', folder_id: 'folder:f', workspace_id: 'ws:b' },
        { label: 'broken', cwd: '/r', kind: 'shell', workspace_id: 'ws:a' },
        { label: 'x', cwd: '/r', kind: 'codex', codex_session_id: 'cx-9', workspace_id: 'ws:nowhere' },
        { label: 'odd', cwd: '/r', kind: 'emacs', workspace_id: 'ws:a' },
        { label: 's', cwd: '/r', kind: 'shell', folder_id: '', workspace_id: 'ws:a' },
      ],
    };
    backend.on('state_load', () => ({ ...emptyState(), ...saved }));
    const store = createAppStore();
    await store.getState().init();
    const s = store.getState();

    // Started together, so in no set order; placed in the saved one.
    expect(backend.argsOf('pty_spawn').map((a) => a.label).sort()).toEqual(['broken', 'c', 's', 'x']);
    const [, brokenId] = Object.keys(s.sessions);
    expect(Object.keys(s.sessions)).toEqual(['new-c', brokenId, 'new-x', 'new-s']);
    // A program that cannot start leaves its pane, saying why.
    expect(s.sessions[brokenId]).toMatchObject({ label: 'broken', status: 'exited', startError: '/bin/bash: not found' });
    expect(s.sessions['new-c']).toMatchObject({ workspaceId: 'ws:b', claudeSessionId: 'conv-1', folderId: 'folder:f', color: '#7aa2f7' });
    expect(s.sessions['new-c'].args).toEqual(['--resume', 'conv-1', '--settings', '/home/u/.claude/nolvi/hook-settings.json']);
    expect(s.sessions['new-x']).toMatchObject({ workspaceId: 'ws:a', codexSessionId: 'cx-9' });
    expect(s.sessions['new-s'].folderId).toBeUndefined();
    expect(s.order).toEqual([brokenId, 'new-x', 'new-s']);
    expect(s.workspaces[1].sessionOrder).toEqual(['new-c']);

    // The save after the loop carries the folder set without saving.
    const last = backend.lastSaved();
    const savedSessions = last.sessions as Array<Record<string, unknown>>;
    expect(savedSessions.slice(0, 4).map((e) => e.folder_id)).toEqual(['folder:f', null, null, null]);
    // A kind this version does not know is not shown, and saved again as it was.
    expect(Object.values(s.sessions).map((r) => r.label)).not.toContain('odd');
    expect(savedSessions[4]).toEqual(saved.sessions[3]);
    await store.getState().spawn({ label: 'later', cwd: '/r', kind: 'shell' });
    expect((backend.lastSaved().sessions as unknown[]).filter((e) => JSON.stringify(e) === JSON.stringify(saved.sessions[3]))).toHaveLength(1);
    // Every pane, started or not, learns its project.
    expect(Object.values(s.sessions).map((r) => r.gitBranch)).toEqual(['main', 'main', 'main', 'main']);
  });

  it('starts every saved session at once and places them in the saved order, whichever starts first', async () => {
    const answers: Array<() => void> = [];
    backend.on('pty_spawn', (a) => {
      const info = { id: `new-${a.label as string}`, label: a.label, cwd: a.cwd, command: a.command, args: a.args };
      return new Promise((resolve) => answers.push(() => resolve(info)));
    });
    const labels = ['one', 'two', 'three'];
    backend.on('state_load', () => ({ ...emptyState(), sessions: labels.map((label) => ({ label, cwd: '/r', kind: 'shell' })) }));
    const store = createAppStore();
    const done = store.getState().init();
    await vi.waitFor(() => expect(answers).toHaveLength(3));
    // The last one answers first: it waits, started, for the ones before it.
    answers[2]();
    await Promise.resolve();
    expect(store.getState().order).toEqual([]);
    answers[0]();
    answers[1]();
    await done;
    expect(store.getState().order).toEqual(['new-one', 'new-two', 'new-three']);
  });

  it('survives a malformed state', async () => {
    const s = (
      await initWith({
        workspaces: [{ id: 'ws:a', name: 7, folders: 'x', projectOrder: [1, 'g'], collapsed: { a: 'yes', b: false }, layout: { direction: 'row' } }],
        settings: ['not', 'an', 'object'],
        tasks: 'none',
        sessions: ['junk', { label: 'no kind', cwd: '/' }, { kind: 'shell' }],
        session_labels: null,
      })
    ).getState();
    expect(s.workspaces[0]).toMatchObject({ id: 'ws:a', name: '', folders: [], projectOrder: ['g'], collapsed: { b: false } });
    expect(s).toMatchObject({ layout: 'p1', settings: DEFAULT_SETTINGS, tasks: [], order: ['p1'] });
    expect(s.sessions.p1).toMatchObject({ label: '', cwd: '', kind: 'shell' });
  });

  it('starts once however often it is called', async () => {
    backend.on('state_load', () => ({ ...emptyState(), sessions: [{ label: 'a', cwd: '/', kind: 'shell' }] }));
    const store = createAppStore();
    await Promise.all([store.getState().init(), store.getState().init()]);
    expect(backend.argsOf('pty_spawn')).toHaveLength(1);
  });

  it('puts respawned panes into the places of their manual tree', async () => {
    const tree: LayoutNode = {
      direction: 'row',
      first: 'old-a',
      second: { direction: 'column', first: 'old-b', second: 'old-gone', splitPercentage: 30 },
      splitPercentage: 40,
    };
    backend.on('pty_spawn', (a) => {
      if (a.label === 'gone') throw 'spawn failed: No such file or directory';
      return { id: `new-${a.label}`, label: a.label, cwd: a.cwd, command: a.command, args: a.args };
    });
    const store = await initWithSpawns(tree);
    // The one that cannot start keeps its place too, saying why.
    const gone = Object.values(store.getState().sessions).find((r) => r.label === 'gone');
    expect(gone?.startError).toBe('/bin/bash: not found');
    expect(store.getState().layout).toEqual({
      direction: 'row',
      first: 'new-a',
      second: { direction: 'column', first: 'new-b', second: gone?.id, splitPercentage: 30 },
      splitPercentage: 40,
    });
    expect(backend.lastSaved().layout).toEqual(store.getState().layout);
  });

  it('adds restored panes to the right when the saved tree names none of them', async () => {
    const store = await initWithSpawns({ direction: 'row', first: 'x', second: 'y', splitPercentage: 50 }, {});
    expect(store.getState().layout).toEqual({
      direction: 'row',
      first: { direction: 'row', first: 'p1', second: 'p2', splitPercentage: 65 },
      second: 'p3',
      splitPercentage: 65,
    });
  });

  it('shows, while sessions come back, only leaves that a saved session will take over', async () => {
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    backend.on('pty_spawn', async (a) => {
      await gate;
      return { id: `new-${a.label}`, label: a.label, cwd: a.cwd, command: a.command, args: a.args };
    });
    const tree: LayoutNode = {
      direction: 'row',
      first: 'old-a',
      second: { direction: 'column', first: 'old-x', second: 'old-b', splitPercentage: 50 },
      splitPercentage: 40,
    };
    backend.on('state_load', () => ({
      ...emptyState(),
      settings: { defaultAutoTile: false },
      layout: tree,
      session_labels: { 'old-a': 'a', 'old-b': 'b', 'old-x': 'x' },
      sessions: ['a', 'b'].map((label) => ({ label, cwd: '/r', kind: 'shell' })),
    }));
    const store = createAppStore();
    const done = store.getState().init();
    await vi.waitFor(() => expect(store.getState().ready).toBe(true));
    expect(store.getState().layout).toEqual({ direction: 'row', first: 'old-a', second: 'old-b', splitPercentage: 40 });
    release();
    await done;
    expect(store.getState().layout).toEqual({ direction: 'row', first: 'new-a', second: 'new-b', splitPercentage: 40 });
  });

  async function initWithSpawns(tree: LayoutNode, labels: Record<string, string> = { 'old-a': 'a', 'old-b': 'b', 'old-gone': 'gone' }) {
    const sessions = ['b', 'a', 'gone'].map((label) => ({ label, cwd: '/r', kind: 'shell' }));
    return initWith({
      settings: { defaultAutoTile: false },
      workspaces: [workspace('ws:a', 'A', { layout: tree })],
      layout: tree,
      session_labels: labels,
      sessions,
    });
  }

  it('asks for the last screens of the sessions still running before the saved state is in, and keeps what comes for them meanwhile', async () => {
    await outputBus.start();
    let load!: (state: unknown) => void;
    backend.on('state_load', () => new Promise((resolve) => (load = resolve)));
    backend.on('pty_list', () => [{ id: 'live-1', label: 'a', cwd: '/r', command: '/bin/bash', args: ['-l'], rows: 24, cols: 80 }]);
    backend.on('pty_replay', () => ({ dataB64: btoa('screen'), start: 0, end: 6, exited: false }));
    const store = createAppStore();
    const starting = store.getState().init();
    await vi.waitFor(() => expect(backend.argsOf('pty_replay')).toEqual([{ id: 'live-1', last: expect.any(Number) }]));
    await new Promise((resolve) => setTimeout(resolve, 0));
    // A reconnection's notice carries no byte count: it must land after the screen, not be taken for part of it.
    backend.emit('pty:gap', { id: 'live-1', lostBytes: 2048 });
    backend.emit('pty:data', { id: 'live-1', dataB64: btoa('after'), end: 11 });
    load({ ...emptyState(), sessions: [{ id: 'live-1', label: 'a', cwd: '/r', kind: 'shell' }] });
    await starting;

    expect(store.getState().sessions['live-1']).toMatchObject({ status: 'running' });
    const seen: string[] = [];
    outputBus.subscribe('live-1', (chunk) => seen.push(new TextDecoder().decode(chunk)), () => {});
    expect(seen.join('')).toMatch(/^screen.*2 KiB of output lost while reconnecting.*after$/s);
  });

  it('adopts sessions that are still running instead of starting them twice', async () => {
    const tree: LayoutNode = { direction: 'row', first: 'live-1', second: 'dead-2', splitPercentage: 30 };
    backend.on('pty_list', () => [
      { id: 'live-1', label: 'a', cwd: '/r', command: 'claude', args: ['--resume', 'conv-a'], rows: 24, cols: 80 },
      { id: 'stray', label: 'late', cwd: '/s', command: '/bin/bash', args: ['-l'], rows: 24, cols: 80 },
    ]);
    backend.on('pty_replay', (a) => ({ dataB64: btoa(`before ${a.id as string}`), exited: a.id === 'stray' }));
    const store = await initWith({
      settings: { defaultAutoTile: false },
      layout: tree,
      session_labels: { 'live-1': 'a', 'dead-2': 'b' },
      sessions: [
        { id: 'live-1', label: 'a', cwd: '/r', kind: 'claude', claude_session_id: 'conv-a', color: '#9ece6a' },
        { id: 'dead-2', label: 'b', cwd: '/r', kind: 'shell' },
      ],
    });
    const s = store.getState();
    // Only the session that is gone starts again.
    expect(backend.argsOf('pty_spawn').map((a) => a.label)).toEqual(['b']);
    // The hook files of every pane named, saved or live, are kept.
    expect(backend.argsOf('prune_pane_files')).toEqual([{ keep: ['live-1', 'dead-2', 'stray'] }]);
    expect(backend.argsOf('pty_resume')).toEqual([{ id: 'live-1' }, { id: 'stray' }]);
    expect(s.sessions['live-1']).toMatchObject({ kind: 'claude', claudeSessionId: 'conv-a', color: '#9ece6a', status: 'running' });
    // One the saved state did not know yet is shown too, as what it runs.
    expect(s.sessions.stray).toMatchObject({ label: 'late', kind: 'shell', status: 'exited' });
    expect(s.layout).toMatchObject({ first: { first: 'live-1', second: 'p1', splitPercentage: 30 }, second: 'stray' });
    expect(s.order).toEqual(['live-1', 'p1', 'stray']);

    // The terminal of an adopted session starts from the output kept by the backend.
    const seen: string[] = [];
    outputBus.subscribe('live-1', (chunk) => seen.push(new TextDecoder().decode(chunk)), () => seen.push('<exit>'));
    expect(seen).toEqual(['before live-1']);
    expect((backend.lastSaved().sessions as Array<{ id: string }>).map((e) => e.id)).toEqual(['live-1', 'p1', 'stray']);
  });

  it('keeps a pane whose program is missing, saved with its conversation, until Retry starts it in place', async () => {
    let installed = false;
    backend.on('claude_session_exists', () => true);
    backend.on('pty_spawn', (a) => {
      if (!installed) throw 'spawn failed: No such file or directory';
      return { id: 'started', label: a.label, cwd: a.cwd, command: a.command, args: a.args };
    });
    const store = await initWith({
      sessions: [{ label: 'agent', cwd: '/r', kind: 'claude', claude_session_id: 'conv-7', color: '#f7768e' }],
    });
    const [id] = store.getState().order;
    expect(store.getState().sessions[id]).toMatchObject({ startError: 'claude: not found on PATH', status: 'exited' });
    expect(backend.lastSaved().sessions).toEqual([
      expect.objectContaining({ label: 'agent', claude_session_id: 'conv-7', color: '#f7768e', kind: 'claude' }),
    ]);

    await store.getState().restart(id);
    expect(store.getState().sessions[id].startError).toBe('claude: not found on PATH');

    installed = true;
    await store.getState().restart(id);
    const s = store.getState();
    expect(s.order).toEqual(['started']);
    expect(s.layout).toBe('started');
    expect(s.sessions[id]).toBeUndefined();
    expect(s.sessions.started).toMatchObject({ status: 'running', claudeSessionId: 'conv-7', color: '#f7768e' });
    expect(s.sessions.started.startError).toBeUndefined();
    expect(backend.argsOf('pty_spawn').at(-1)?.args).toEqual(['--resume', 'conv-7', '--settings', '/home/u/.claude/nolvi/hook-settings.json']);
  });

  it('does not save over an unreadable state file until the user starts fresh', async () => {
    backend.on('state_load', () => {
      throw 'stream did not contain valid UTF-8';
    });
    backend.on('state_path', () => '/home/u/.config/com.quelmark.nolvi/state.json');
    backend.on('state_set_aside', () => '/home/u/.config/com.quelmark.nolvi/state.json.unreadable-1');
    const store = createAppStore();
    await store.getState().init();
    expect(store.getState().stateFileProblem).toEqual({
      reason: 'stream did not contain valid UTF-8',
      path: '/home/u/.config/com.quelmark.nolvi/state.json',
    });
    expect(backend.argsOf('prune_pane_files')).toEqual([]);
    await store.getState().spawn({ label: 'one', cwd: '/w', kind: 'shell' });
    expect(backend.argsOf('state_save')).toEqual([]);

    await store.getState().startFresh();
    expect(store.getState().stateFileProblem).toBeNull();
    expect(backend.lastSaved().sessions).toEqual([expect.objectContaining({ label: 'one' })]);
  });

  it('a conversation that fails to resume stays an ended pane saying why, across a restart, until the user starts it', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    try {
      backend.on('claude_session_exists', () => true);
      const first = await initWith({ sessions: [{ label: 'agent', cwd: '/r', kind: 'claude', claude_session_id: 'conv-7' }] });
      const [id] = first.getState().order;
      // Claude Code says why, and ends with an error at once.
      outputBus.adopt(id, new TextEncoder().encode('\x1b[31mNo conversation found with session ID: conv-7\x1b[0m\r\n'), null);
      first.getState().markExited(id, { code: 1 });
      expect(first.getState().sessions[id]).toMatchObject({
        status: 'exited',
        startError: 'No conversation found with session ID: conv-7',
        startProblem: 'resume',
      });
      const saved = backend.lastSaved();
      expect(saved.sessions).toEqual([expect.objectContaining({ start_error: 'No conversation found with session ID: conv-7', start_problem: 'resume' })]);

      // The next start shows it without starting it.
      const spawnsBefore = backend.argsOf('pty_spawn').length;
      const second = await initWith(saved);
      const [again] = second.getState().order;
      expect(backend.argsOf('pty_spawn')).toHaveLength(spawnsBefore);
      expect(second.getState().sessions[again]).toMatchObject({ status: 'exited', startProblem: 'resume', claudeSessionId: 'conv-7' });
      const started = await second.getState().restart(again);
      expect(second.getState().sessions[started!]).toMatchObject({ status: 'running', claudeSessionId: 'conv-7' });
      expect(second.getState().sessions[started!].startError).toBeUndefined();

      // Ended without an error, or later than at once: an ordinary end.
      for (const [ending, after] of [[{ code: 0 }, 0], [{ code: 1 }, 11_000], [{ signal: 1 }, 0]] as const) {
        const { id: pane } = await second.getState().spawn({ label: 'x', cwd: '/r', kind: 'claude', claudeSessionId: 'conv-7' });
        vi.setSystemTime(Date.now() + after);
        second.getState().markExited(pane, ending);
        expect(second.getState().sessions[pane]).toMatchObject({ status: 'exited', ending });
        expect(second.getState().sessions[pane].startError).toBeUndefined();
      }
    } finally {
      vi.useRealTimers();
    }
  });

  it('does not start a conversation whose folder is gone, and continues it in a folder the user chooses', async () => {
    backend.on('folder_exists', (a) => a.path !== '/gone');
    backend.on('claude_session_exists', () => true);
    backend.on('claude_copy_conversation', () => null);
    const store = await initWith({
      sessions: [
        { label: 'agent', cwd: '/gone', kind: 'claude', claude_session_id: 'conv-7' },
        { label: 'sh', cwd: '/gone', kind: 'shell' },
      ],
    });
    const [agent] = store.getState().order;
    expect(store.getState().sessions[agent]).toMatchObject({ status: 'exited', startError: '/gone', startProblem: 'folder' });
    // A shell starts anyway (in the home folder, as the backend does for a folder that is gone).
    expect(backend.argsOf('pty_spawn').map((a) => a.label)).toEqual(['sh']);

    const started = await store.getState().continueInFolder(agent, '/w/moved');
    expect(backend.argsOf('claude_copy_conversation')).toEqual([{ fromCwd: '/gone', sessionId: 'conv-7', toCwd: '/w/moved' }]);
    expect(store.getState().sessions[started!]).toMatchObject({ cwd: '/w/moved', label: 'agent', status: 'running' });
    expect(backend.argsOf('pty_spawn').at(-1)).toMatchObject({ cwd: '/w/moved', args: expect.arrayContaining(['--resume', 'conv-7']) });
  });

  it('Restart starts an ended pane again in its place and lets go of the old session', async () => {
    const store = await initWith({ sessions: [{ label: 'sh', cwd: '/w', kind: 'shell', color: '#f7768e' }] });
    const [old] = store.getState().order;
    store.getState().markExited(old, { code: 3 });
    expect(store.getState().sessions[old].ending).toEqual({ code: 3 });
    const started = await store.getState().restart(old);
    expect(store.getState().order).toEqual([started]);
    expect(store.getState().sessions[started!]).toMatchObject({ label: 'sh', color: '#f7768e', status: 'running' });
    expect(backend.argsOf('pty_kill')).toEqual([{ id: old }]);
    // A running pane is not restarted.
    expect(await store.getState().restart(started!)).toBeNull();
  });
});

describe('machines', () => {
  it('connects the saved machines, shows their live sessions and starts the others again there with their own shell', async () => {
    backend.on('machine_connect', (a) => ({ machine: a.machine, state: 'connected', error: '', canInstall: false }));
    backend.on('pty_list', (a) => (a.machine === 'build' ? [{ id: 'r1', label: 'kept', cwd: '/srv', command: '/bin/zsh', args: ['-l'], machine: 'build' }] : []));
    backend.on('pty_replay', () => ({ dataB64: '', exited: false, start: 0, end: 0 }));
    backend.on('default_shell', (a) => (a.machine === 'build' ? '/bin/zsh' : '/bin/bash'));
    const store = await initWith({
      machines: ['build'],
      sessions: [
        { id: 'r1', label: 'kept', cwd: '/srv', kind: 'shell', machine: 'build' },
        { id: 'r2', label: 'gone', cwd: '/srv', kind: 'shell', machine: 'build' },
      ],
    });
    const s = store.getState();
    expect(Object.keys(s.machines)).toEqual(['build']);
    expect(s.sessions.r1).toMatchObject({ machine: 'build', status: 'running' });
    expect(backend.argsOf('pty_spawn')).toEqual([
      expect.objectContaining({ machine: 'build', label: 'gone', command: '/bin/zsh', args: ['-l'] }),
    ]);
    await store.getState().persist();
    expect(backend.lastSaved().machines).toEqual(['build']);
    expect((backend.lastSaved().sessions as Array<{ machine: unknown }>).map((r) => r.machine)).toEqual(['build', 'build']);
  });
});
