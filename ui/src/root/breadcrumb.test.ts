import type { FolderRecord, SessionRecord, WorkspaceRecord } from '../store';
import { breadcrumb, type BreadcrumbInputs } from './breadcrumb';

const folder = (id: string, name: string, parentId: string | null): FolderRecord => ({
  id,
  name,
  parentId,
  color: null,
  createdAt: 0,
});
const workspace = { id: 'ws:1', name: 'Main' } as WorkspaceRecord;
const session = (fields: Partial<SessionRecord>) => ({ id: 's1', ...fields }) as SessionRecord;

const folders = [
  folder('folder:top', 'Clients', null),
  folder('folder:mid', 'Acme', 'folder:top'),
  folder('folder:leaf', 'api', 'folder:mid'),
  folder('folder:a', 'A', 'folder:b'),
  folder('folder:b', 'B', 'folder:a'),
  folder('folder:orphan', 'Orphan', 'folder:gone'),
];

const base: BreadcrumbInputs = {
  workspaces: [workspace],
  activeWorkspaceId: 'ws:1',
  treeSelectionId: null,
  gridScope: 'all',
  activeId: null,
  sessions: {},
  folders,
};

describe('breadcrumb', () => {
  it.each<[string, Partial<BreadcrumbInputs>, string[]]>([
    ['no active workspace', { activeWorkspaceId: 'ws:none' }, []],
    ['nothing selected or active', {}, ['Main']],
    ['selected playground', { treeSelectionId: '__playground__' }, ['Main', 'Playground']],
    ['selected nested folder', { treeSelectionId: 'folder:leaf' }, ['Main', 'Clients', 'Acme', 'api']],
    ['folder cycle stops at the repeat', { treeSelectionId: 'folder:a' }, ['Main', 'B', 'A']],
    ['missing parent stops the climb', { treeSelectionId: 'folder:orphan' }, ['Main', 'Orphan']],
    ['selected folder that is gone', { treeSelectionId: 'folder:gone' }, ['Main']],
    ['selected project root', { treeSelectionId: '/home/u/src/nolvi' }, ['Main', 'nolvi']],
    ['selected machine, its destination whole', { treeSelectionId: '__machine__:me@gpu.example.org' }, ['Main', 'me@gpu.example.org']],
    ['project root without a separator', { treeSelectionId: 'nolvi' }, ['Main', 'nolvi']],
    ['project root ending in a separator', { treeSelectionId: '/' }, ['Main', '/']],
    [
      'active session in a project',
      { activeId: 's1', sessions: { s1: session({ projectRoot: '/work/app' }) } },
      ['Main', 'app'],
    ],
    [
      'active session in a folder',
      { activeId: 's1', sessions: { s1: session({ folderId: 'folder:mid', projectRoot: '/work/app' }) } },
      ['Main', 'Clients', 'Acme'],
    ],
    ['active session in the playground', { activeId: 's1', sessions: { s1: session({}) } }, ['Main', 'Playground']],
    [
      'scope "current" ignores the active session',
      { gridScope: 'current', activeId: 's1', sessions: { s1: session({ projectRoot: '/work/app' }) } },
      ['Main'],
    ],
    [
      'selection wins over the active session',
      { treeSelectionId: '__playground__', activeId: 's1', sessions: { s1: session({ projectRoot: '/work/app' }) } },
      ['Main', 'Playground'],
    ],
  ])('%s', (_name, patch, expected) => {
    expect(breadcrumb({ ...base, ...patch })).toEqual(expected);
  });
});
