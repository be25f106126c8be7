// @vitest-environment jsdom
import { backend, resetStore, workspace } from './testing/fakeBackend';
import { groupKey, PLAYGROUND, useAppStore, visiblePanes } from '.';
import { tileGrid } from './layoutTree';
import type { FolderRecord, SessionRecord } from './types';

vi.mock('../bridge/bridge', () => import('./testing/fakeBackend').then((m) => m.bridgeModule));

const store = useAppStore;
const state = () => store.getState();

beforeEach(() => resetStore(store));

async function spawnShells(n: number) {
  for (let i = 0; i < n; i++) await state().spawn({ label: `s${i}`, cwd: '/', kind: 'shell' });
}

describe('spawn and kill in the tiling', () => {
  it('grid tiling re-tiles the whole order', async () => {
    await spawnShells(3);
    expect(state().order).toEqual(['p1', 'p2', 'p3']);
    expect(state().activeId).toBe('p3');
    expect(state().layout).toEqual({
      direction: 'column',
      first: { direction: 'row', first: 'p1', second: 'p2', splitPercentage: 50 },
      second: 'p3',
      splitPercentage: 50,
    });
    await state().kill('p1');
    expect(state().layout).toEqual({ direction: 'row', first: 'p2', second: 'p3', splitPercentage: 50 });
  });

  it('manual tiling adds each pane to the right of everything', async () => {
    store.setState({ autoTile: false });
    await spawnShells(3);
    expect(state().layout).toEqual({
      direction: 'row',
      first: { direction: 'row', first: 'p1', second: 'p2', splitPercentage: 65 },
      second: 'p3',
      splitPercentage: 65,
    });
    await state().kill('p2');
    expect(state().layout).toEqual({ direction: 'row', first: 'p1', second: 'p3', splitPercentage: 65 });
  });

  it('a spawn into another workspace changes only that workspace', async () => {
    store.setState({ workspaces: [workspace('ws:a'), workspace('ws:b')] });
    await spawnShells(1);
    await state().spawn({ label: 'x', cwd: '/', kind: 'shell', workspaceId: 'ws:b' });
    expect(state().order).toEqual(['p1']);
    expect(state().activeId).toBe('p1');
    expect(state().workspaces[1]).toMatchObject({ sessionOrder: ['p2'], layout: 'p2' });
    await state().kill('p2');
    expect(state().order).toEqual(['p1']);
    expect(state().workspaces[1]).toMatchObject({ sessionOrder: [], layout: null });
  });

  it.each<[string, Partial<ReturnType<typeof state>>, Partial<ReturnType<typeof state>>]>([
    ['the active pane', { activeId: 'p2' }, { activeId: 'p3' }],
    ['the fullscreen pane', { focusMode: 'fullscreen', focusId: 'p2' }, { focusMode: 'fullscreen', focusId: 'p3' }],
    ['a pane with its search open', { searchVisibleFor: 'p2' }, { searchVisibleFor: null }],
  ])('killing %s moves attention to the last pane', async (_, before, after) => {
    await spawnShells(3);
    store.setState(before);
    await state().kill('p2');
    expect(state()).toMatchObject(after);
  });

  it('killing the last pane returns to the grid', async () => {
    await spawnShells(1);
    state().enterMaximize('p1');
    await state().kill('p1');
    expect(state()).toMatchObject({ order: [], layout: null, activeId: null, focusId: null, focusMode: 'grid' });
  });

  it('killing an exited session still asks the backend and clears its files', async () => {
    await spawnShells(1);
    state().markExited('p1');
    expect(state().sessions.p1).toMatchObject({ status: 'exited', activity: 'idle' });
    await state().kill('p1');
    expect(backend.argsOf('pty_kill')).toEqual([{ id: 'p1' }]);
    expect(backend.argsOf('clear_active_session')).toEqual([{ paneId: 'p1' }]);
    expect(state().sessions).toEqual({});
    expect(backend.lastSaved().sessions).toEqual([]);
  });
});

describe('reorder', () => {
  it.each<[string, boolean, string[], string[]]>([
    ['a permutation in grid tiling', true, ['p3', 'p1', 'p2'], ['p3', 'p1', 'p2']],
    ['a permutation in manual tiling', false, ['p2', 'p1', 'p3'], ['p2', 'p1', 'p3']],
    ['a list with a stranger', true, ['p1', 'p2', 'zz'], ['p1', 'p2', 'p3']],
    ['a list with a repeat', true, ['p1', 'p1', 'p2'], ['p1', 'p2', 'p3']],
    ['a shorter list', true, ['p2', 'p1'], ['p1', 'p2', 'p3']],
  ])('reorderSessions with %s', async (_, autoTile, ids, expected) => {
    store.setState({ autoTile });
    await spawnShells(3);
    const manualTree = state().layout;
    const saves = backend.argsOf('state_save').length;
    state().reorderSessions(ids);
    expect(state().order).toEqual(expected);
    // Grid tiling lays the panes out again in the new order; a manual tree stays as the user made it.
    expect(state().layout).toEqual(autoTile ? tileGrid(expected) : manualTree);
    expect(backend.argsOf('state_save').length).toBe(saves + 1);
  });

  it('reorder re-tiles as a grid even in manual tiling', async () => {
    store.setState({ autoTile: false });
    await spawnShells(2);
    state().reorder(['p2', 'p1']);
    expect(state().layout).toEqual({ direction: 'row', first: 'p2', second: 'p1', splitPercentage: 50 });
  });

  it('turning grid tiling off or on applies at once, from an even grid of the order', async () => {
    await spawnShells(3);
    state().setLayout({ direction: 'column', first: 'p3', second: { direction: 'row', first: 'p1', second: 'p2', splitPercentage: 20 }, splitPercentage: 70 });
    state().setAutoTile(true);
    expect(state()).toMatchObject({ autoTile: true, layout: tileGrid(['p1', 'p2', 'p3']) });
    state().setAutoTile(false);
    expect(state()).toMatchObject({ autoTile: false, layout: tileGrid(['p1', 'p2', 'p3']) });
    expect(backend.lastSaved().layout).toEqual(tileGrid(['p1', 'p2', 'p3']));
  });

  it('setLayout switches to manual tiling and saves the tree', () => {
    state().setLayout('p9');
    expect(state()).toMatchObject({ layout: 'p9', autoTile: false });
    expect(backend.lastSaved().layout).toBe('p9');
  });
});

describe('visible panes', () => {
  const folder = (id: string, parentId: string | null = null): FolderRecord => ({
    id,
    name: id,
    parentId,
    color: null,
    createdAt: 0,
  });
  const folders = [folder('folder:top'), folder('folder:sub', 'folder:top'), folder('folder:deep', 'folder:sub'), folder('folder:other')];
  const session = (id: string, extra: Partial<SessionRecord>) => ({ id, ...extra }) as SessionRecord;
  const sessions = {
    a: session('a', { folderId: 'folder:top' }),
    b: session('b', { folderId: 'folder:deep', projectRoot: '/repo' }),
    c: session('c', { projectRoot: '/repo' }),
    d: session('d', { folderId: 'folder:deleted', projectRoot: '/repo' }),
    e: session('e', {}),
    f: session('f', { folderId: 'folder:other' }),
  };
  const order = ['f', 'e', 'd', 'c', 'b', 'a', 'missing'];

  it.each<[string, SessionRecord, string]>([
    ['an existing folder', sessions.b, 'folder:deep'],
    ['a deleted folder falls to the project', sessions.d, '/repo'],
    ['a project', sessions.c, '/repo'],
    ['nothing', sessions.e, PLAYGROUND],
  ])('group key of %s', (_, s, expected) => {
    expect(groupKey(s, folders)).toBe(expected);
  });

  it.each<[string, 'all' | 'current', string | null, string[]]>([
    ['scope all', 'all', 'folder:other', order],
    ['no selection', 'current', null, []],
    ['a folder with its descendants', 'current', 'folder:top', ['b', 'a']],
    ['a sub-folder', 'current', 'folder:sub', ['b']],
    ['a project', 'current', '/repo', ['d', 'c']],
    ['the playground', 'current', PLAYGROUND, ['e']],
    ['an unknown folder', 'current', 'folder:zzz', []],
  ])('%s', (_, gridScope, treeSelectionId, expected) => {
    expect(visiblePanes({ order, sessions, folders, gridScope, treeSelectionId })).toEqual(expected);
  });
});
