import { folder, inputs, session } from '../layout/testing/treeFixtures';
import { dragCalls, moveToIndexOf, type DragItem, type DropTarget, type TreeCall } from './treeDrag';

const api = { projectRoot: '/home/ann/api' };
const web = { projectRoot: '/home/ann/web' };

// f1, f2 filed in F; a1, a2 in project api; w1 in project web; p1 in the playground.
const state = inputs(
  [
    session('f1', { ...api, folderId: 'folder:F' }),
    session('a1', api),
    session('f2', { folderId: 'folder:F' }),
    session('w1', web),
    session('a2', api),
    session('p1'),
  ],
  [folder('folder:F', 'F'), folder('folder:S', 'S', 'folder:F'), folder('folder:T', 'T', 'folder:F'), folder('folder:G', 'G')],
  ['folder:F', '/home/ann/api', '/home/ann/web', 'folder:G', '__playground__'],
);

const s = (id: string): DragItem => ({ kind: 'session', id });
const g = (id: string): DragItem => ({ kind: 'group', id });
const zone = (id: string): DropTarget => ({ kind: 'zone', id });

describe('dragCalls', () => {
  it.each<[string, DragItem, DropTarget, TreeCall[]]>([
    ['session onto itself', s('a1'), s('a1'), []],
    ['within one project: reorder only', s('a2'), s('a1'), [{ op: 'reorderSessions', ids: ['f1', 'a2', 'a1', 'f2', 'w1', 'p1'] }]],
    [
      'unfiled over a filed session: filed, order unchanged',
      s('a1'),
      s('f2'),
      [{ op: 'setSessionFolder', sessionId: 'a1', folderId: 'folder:F' }],
    ],
    ['filed over an unfiled session: out of the folder, order unchanged', s('f1'), s('w1'), [{ op: 'setSessionFolder', sessionId: 'f1', folderId: null }]],
    ['unfiled over another project: order only', s('w1'), s('a1'), [{ op: 'reorderSessions', ids: ['f1', 'w1', 'a1', 'f2', 'a2', 'p1'] }]],
    ['over a folder row: filed', s('p1'), g('folder:G'), [{ op: 'setSessionFolder', sessionId: 'p1', folderId: 'folder:G' }]],
    ['over an empty folder drop zone: filed', s('a1'), zone('folder:S'), [{ op: 'setSessionFolder', sessionId: 'a1', folderId: 'folder:S' }]],
    ['filed over a project row: taken out', s('f1'), g('/home/ann/web'), [{ op: 'setSessionFolder', sessionId: 'f1', folderId: null }]],
    ['unfiled over another project row: nothing (never into a project)', s('a1'), g('/home/ann/web'), []],
    ['over its own group row: nothing', s('a1'), g('/home/ann/api'), []],
    ['unknown session', s('ghost'), s('a1'), []],
    ['group over a project: root order', g('folder:G'), g('/home/ann/api'), [{ op: 'setProjectOrder', ids: ['folder:F', 'folder:G', '/home/ann/api', '/home/ann/web', '__playground__'] }]],
    ['folder over a project at the top level', g('folder:F'), g('/home/ann/web'), [{ op: 'setProjectOrder', ids: ['/home/ann/api', '/home/ann/web', 'folder:F', 'folder:G', '__playground__'] }]],
    ['sub-folder over its sibling', g('folder:T'), g('folder:S'), [{ op: 'setFolderChildOrder', id: 'folder:F', ids: ['folder:T', 'folder:S'] }]],
    ['sub-folder over a top-level folder: nothing', g('folder:S'), g('folder:G'), []],
    ['group over a session: nothing', g('folder:G'), s('a1'), []],
    ['group over itself: nothing', g('folder:G'), g('folder:G'), []],
  ])('%s', (_, dragged, target, expected) => {
    expect(dragCalls(state, dragged, target)).toEqual(expected);
  });

  it('a filed session dragged on over a second session of its new group moves there', () => {
    // The first step took f1 out of F; from then on it sits in api beside a1 and a2.
    const after = { ...state, sessions: { ...state.sessions, f1: { ...state.sessions.f1, folderId: null } } };
    expect(dragCalls(after, s('f1'), s('a2'))).toEqual([{ op: 'reorderSessions', ids: ['a1', 'f2', 'w1', 'a2', 'f1', 'p1'] }]);
  });

  it('within a folder: reorder without filing', () => {
    expect(dragCalls(state, s('f2'), s('f1'))).toEqual([{ op: 'reorderSessions', ids: ['f2', 'f1', 'a1', 'w1', 'a2', 'p1'] }]);
  });
});

describe('moveToIndexOf', () => {
  it.each<[string[], string, string, string[] | null]>([
    [['a', 'b', 'c'], 'a', 'c', ['b', 'c', 'a']],
    [['a', 'b', 'c'], 'c', 'a', ['c', 'a', 'b']],
    [['a', 'b'], 'a', 'a', null],
    [['a', 'b'], 'x', 'a', null],
  ])('%j: %s to %s', (ids, moved, target, expected) => {
    expect(moveToIndexOf(ids, moved, target)).toEqual(expected);
  });
});
