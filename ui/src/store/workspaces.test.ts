// @vitest-environment jsdom
import { backend, resetStore, workspace } from './testing/fakeBackend';
import { DEFAULT_SETTINGS, useAppStore } from '.';

vi.mock('../bridge/bridge', () => import('./testing/fakeBackend').then((m) => m.bridgeModule));

const store = useAppStore;
const state = () => store.getState();

beforeEach(() => resetStore(store));

describe('workspaces', () => {
  it.each<[string, string[], string | undefined, string]>([
    ['a given name, trimmed', ['Default'], '  Work ', 'Work'],
    ['the next number', ['Default'], undefined, 'Workspace 2'],
    ['a blank name', ['Default'], '   ', 'Workspace 2'],
    ['past taken names', ['Default', 'Workspace 3'], '', 'Workspace 4'],
    ['past several taken names', ['Workspace 2', 'Workspace 3'], undefined, 'Workspace 4'],
  ])('addWorkspace takes %s', (_, names, name, expected) => {
    store.setState({ workspaces: names.map((n, i) => workspace(`ws:${i}`, n)), activeWorkspaceId: 'ws:0' });
    const id = state().addWorkspace(name);
    expect(id).toMatch(/^ws:[0-9a-f-]{36}$/);
    expect(state().workspaces.at(-1)).toMatchObject({ id, name: expected, sessionOrder: [], layout: null });
    expect(state().activeWorkspaceId).toBe(id);
    expect(backend.lastSaved().active_workspace_id).toBe(id);
  });

  it('switching swaps the working copy and back', async () => {
    await state().spawn({ label: 'a', cwd: '/', kind: 'shell' });
    state().setGridScope('current');
    state().setTreeSelection('/repo');
    state().enterFullscreen('p1');
    const other = state().addWorkspace('Other');
    expect(state()).toMatchObject({
      order: [],
      layout: null,
      folders: [],
      gridScope: 'all',
      treeSelectionId: null,
      activeId: null,
      focusMode: 'grid',
      focusId: null,
    });
    expect(state().workspaces[0]).toMatchObject({ sessionOrder: ['p1'], layout: 'p1', gridScope: 'current', treeSelectionId: '/repo' });

    await state().spawn({ label: 'b', cwd: '/', kind: 'shell' });
    state().switchWorkspace('ws:a');
    expect(state()).toMatchObject({ order: ['p1'], layout: 'p1', gridScope: 'current', treeSelectionId: '/repo', activeId: 'p1' });
    expect(state().workspaces.find((w) => w.id === other)?.sessionOrder).toEqual(['p2']);
  });

  it.each([['ws:a'], ['ws:unknown']])('switching to %s does nothing', (id) => {
    const before = state();
    state().switchWorkspace(id);
    expect(state()).toBe(before);
    expect(backend.argsOf('state_save')).toHaveLength(0);
  });

  it.each([
    ['  New name ', 'New name'],
    ['   ', 'Default'],
  ])('renameWorkspace %j gives %j', (name, expected) => {
    state().renameWorkspace('ws:a', name);
    expect(state().workspaces[0].name).toBe(expected);
  });

  it('deleteWorkspace does nothing to the last workspace or an unknown id', async () => {
    await state().deleteWorkspace('ws:a');
    store.setState({ workspaces: [workspace('ws:a'), workspace('ws:b')] });
    await state().deleteWorkspace('ws:nope');
    expect(state().workspaces.map((w) => w.id)).toEqual(['ws:a', 'ws:b']);
    expect(backend.argsOf('pty_kill')).toHaveLength(0);
  });

  it('deleting the active workspace kills its sessions and shows the first remaining', async () => {
    await state().spawn({ label: 'keep', cwd: '/', kind: 'shell' });
    const doomed = state().addWorkspace('Doomed');
    await state().spawn({ label: 'x', cwd: '/', kind: 'shell' });
    await state().spawn({ label: 'y', cwd: '/', kind: 'shell' });
    backend.on('pty_kill', () => {
      throw 'session not found';
    });
    await state().deleteWorkspace(doomed);
    expect(backend.argsOf('pty_kill')).toEqual([{ id: 'p2' }, { id: 'p3' }]);
    expect(Object.keys(state().sessions)).toEqual(['p1']);
    expect(state()).toMatchObject({ activeWorkspaceId: 'ws:a', order: ['p1'], activeId: 'p1' });
    expect(state().workspaces.map((w) => w.id)).toEqual(['ws:a']);
    expect(backend.lastSaved().workspaces).toEqual([expect.objectContaining({ id: 'ws:a', sessionOrder: ['p1'] })]);
  });

  it('deleting another workspace keeps the one on screen', async () => {
    const other = state().addWorkspace('Other');
    await state().spawn({ label: 'x', cwd: '/', kind: 'shell' });
    state().switchWorkspace('ws:a');
    await state().deleteWorkspace(other);
    expect(state().activeWorkspaceId).toBe('ws:a');
    expect(state().sessions).toEqual({});
  });
});

describe('folders', () => {
  it.each([
    ['  Docs ', 'Docs'],
    ['', 'New Folder'],
    ['  ', 'New Folder'],
  ])('addFolder %j is named %j', (name, expected) => {
    const id = state().addFolder(name);
    expect(id).toMatch(/^folder:[0-9a-f-]{36}$/);
    expect(state().folders).toEqual([expect.objectContaining({ id, name: expected, parentId: null, color: null })]);
    expect(state().projectOrder).toEqual([id]);
  });

  it('a sub-folder stays out of the top-level order', () => {
    const parent = state().addFolder('P');
    const child = state().addFolder('C', parent);
    expect(state().folders[1]).toMatchObject({ id: child, parentId: parent });
    expect(state().projectOrder).toEqual([parent]);
  });

  it('renameFolder ignores a blank name', () => {
    const id = state().addFolder('A');
    state().renameFolder(id, '  ');
    state().renameFolder(id + 'x', 'B');
    expect(state().folders[0].name).toBe('A');
    state().renameFolder(id, ' B ');
    expect(state().folders[0].name).toBe('B');
  });

  it('deleteFolder removes the folder with all descendants and unfiles their sessions', async () => {
    const top = state().addFolder('top');
    const mid = state().addFolder('mid', top);
    const leaf = state().addFolder('leaf', mid);
    const other = state().addFolder('other');
    await state().spawn({ label: 'a', cwd: '/', kind: 'shell' });
    await state().spawn({ label: 'b', cwd: '/', kind: 'shell' });
    state().setSessionFolder('p1', leaf);
    state().setSessionFolder('p2', other);
    state().setProjectOrder([mid, top, other]);

    state().deleteFolder(top);
    expect(state().folders.map((f) => f.id)).toEqual([other]);
    expect(state().projectOrder).toEqual([other]);
    expect(state().sessions.p1.folderId).toBeNull();
    expect(state().sessions.p2.folderId).toBe(other);
  });

  it.each<[string[], string[]]>([
    [['b', 'a', 'b', 'c', 'a'], ['b', 'a', 'c']],
    [[], []],
  ])('orders %j as %j', (ids, expected) => {
    const id = state().addFolder('F');
    state().setFolderChildOrder(id, ids);
    state().setProjectOrder(ids);
    expect(state().folders[0].childOrder).toEqual(expected);
    expect(state().projectOrder).toEqual(expected);
  });

  it('setSessionFolder files and unfiles a known session and always saves', async () => {
    await state().spawn({ label: 'a', cwd: '/', kind: 'shell' });
    const saves = () => backend.argsOf('state_save').length;
    const before = saves();
    state().setSessionFolder('p1', 'folder:x');
    expect(state().sessions.p1.folderId).toBe('folder:x');
    state().setSessionFolder('p1', null);
    expect(state().sessions.p1.folderId).toBeNull();
    const unchanged = state().sessions;
    state().setSessionFolder('p1', null);
    state().setSessionFolder('nobody', 'folder:x');
    expect(state().sessions).toBe(unchanged);
    expect(saves() - before).toBe(4);
  });
});

describe('settings', () => {
  it('updates, resets keeping onboarding, and marks onboarding', () => {
    state().updateSettings({ fontSize: 20, accent: 'pink' });
    expect(state().settings).toMatchObject({ fontSize: 20, accent: 'pink', fontFamily: DEFAULT_SETTINGS.fontFamily });
    state().markOnboarded();
    state().resetSettings();
    expect(state().settings).toEqual({ ...DEFAULT_SETTINGS, onboarded: true });
    expect(backend.lastSaved().settings).toEqual({ ...DEFAULT_SETTINGS, onboarded: true });
  });

  it('a reset that turns the agent hooks back on rewrites the file Claude Code reads; with them on, it leaves it', async () => {
    await state().setAgentHooks(false);
    backend.calls = [];
    state().resetSettings();
    expect(state().settings.agentHooks).toBe(true);
    await vi.waitFor(() => expect(backend.argsOf('ensure_nolvi_hook_settings')).toHaveLength(1));

    backend.calls = [];
    state().resetSettings();
    await Promise.resolve();
    expect(backend.calls.filter((c) => c.cmd.includes('hook'))).toEqual([]);
  });
});
