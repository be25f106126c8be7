import { cwdBaseName, shortPath } from '../sessions/paths';
import {
  branchKey,
  buildTree,
  folderParents,
  homeGuess,
  isEmptyFolder,
  rootsMissingFromOrder,
  sessionCount,
  treeRows,
  type TreeGroup,
  type TreeInputs,
} from './sessionTree';
import { folder, inputs, session } from './testing/treeFixtures';

/** A readable picture of the tree: "label[branch:ids,…]{children}". */
function picture(groups: TreeGroup[]): string[] {
  return groups.map((g) => {
    const branches = [...g.branches].map(([b, list]) => `${b || '-'}:${list.map((s) => s.id).join(',')}`);
    const children = g.children.length ? `{${picture(g.children).join(' ')}}` : '';
    return `${g.label}[${branches.join(' ')}]${children}`;
  });
}

describe('cwdBaseName and shortPath', () => {
  it.each([
    ['', '~', '~'],
    ['/home/ann', 'ann', '~'],
    ['/home/ann/code/api/', 'api', '~/code/api/'],
    ['/Users/bob/x', 'x', '~/x'],
    ['C:\\Users\\bob\\src\\app', 'app', '~\\src\\app'],
    ['/srv/data', 'data', '/srv/data'],
    ['/', '/', '/'],
    ['/home', 'home', '/home'],
  ])('%j', (path, base, short) => {
    expect([cwdBaseName(path), shortPath(path)]).toEqual([base, short]);
  });
});

describe('homeGuess', () => {
  it.each<[string[], string, string]>([
    [['/srv/x', '/home/ann/code'], '', '/home/ann'],
    [['/Users/bob/a'], '/home/ann', '/Users/bob'],
    [['/srv/x'], '/home/ann/y', '/home/ann'],
    [['/srv/x'], '/opt', '/home/fallback'],
    [[], '', '/home/fallback'],
    [['/homestead/x', '/home'], '', '/home/fallback'],
  ])('%j with current %j', (cwds, current, expected) => {
    expect(homeGuess(cwds, current, '/home/fallback')).toBe(expected);
  });
});

describe('buildTree', () => {
  const api = { projectRoot: '/home/ann/api' };
  const web = { projectRoot: '/home/ann/web' };

  it.each<[string, TreeInputs, string[]]>([
    ['empty', inputs([]), []],
    [
      'projects, playground last, branches in first use',
      inputs([
        session('p1'),
        session('a1', { ...api, gitBranch: 'main' }),
        session('w1', { ...web, gitBranch: 'dev' }),
        session('a2', { ...api, gitBranch: 'fix' }),
        session('a3', { ...api, gitBranch: 'main' }),
      ]),
      ['api[main:a1,a3 fix:a2]', 'web[dev:w1]', 'Playground[-:p1]'],
    ],
    [
      'folders keep branches apart and show before unlisted projects only by label',
      inputs(
        [session('a1', { ...api, folderId: 'folder:z', gitBranch: 'x' }), session('a2', { ...api, folderId: 'folder:z', gitBranch: 'y' }), session('b1', web)],
        [folder('folder:z', 'Zeta'), folder('folder:e', 'empty')],
      ),
      ['empty[]', 'web[-:b1]', 'Zeta[x:a1 y:a2]'],
    ],
    [
      'projectOrder first, unlisted after, playground last among equals',
      inputs([session('p1'), session('a1', api), session('w1', web)], [folder('folder:f', 'F')], ['/home/ann/web', '__playground__']),
      ['web[-:w1]', 'Playground[-:p1]', 'api[-:a1]', 'F[]'],
    ],
    [
      'a session of a deleted folder goes back to its project or the playground',
      inputs([session('a1', { ...api, folderId: 'folder:gone' }), session('p1', { folderId: 'folder:gone' })]),
      ['api[-:a1]', 'Playground[-:p1]'],
    ],
    [
      'sub-folders by childOrder, then label; unknown order ids ignored',
      inputs(
        [session('s1', { folderId: 'folder:c' })],
        [folder('folder:p', 'Parent', null, ['folder:x', 'folder:c']), folder('folder:a', 'alpha', 'folder:p'), folder('folder:b', 'Beta', 'folder:p'), folder('folder:c', 'gamma', 'folder:p')],
      ),
      ['Parent[]{gamma[-:s1] alpha[] Beta[]}'],
    ],
    [
      'a cycle of parents is broken at the folder listed first; a missing parent makes a root',
      inputs(
        [],
        [folder('folder:a', 'A', 'folder:c'), folder('folder:b', 'B', 'folder:a'), folder('folder:c', 'C', 'folder:b'), folder('folder:o', 'Orphan', 'folder:none'), folder('folder:s', 'Self', 'folder:s')],
      ),
      ['A[]{B[]{C[]}}', 'Orphan[]', 'Self[]'],
    ],
    [
      "another machine's sessions under the machine, by branch; a folder still takes one filed in it",
      inputs(
        [
          session('r1', { machine: 'build' }),
          session('l1', api),
          session('r2', { machine: 'gpu', projectRoot: '/srv/x', gitBranch: 'main' }),
          session('r3', { machine: 'build' }),
          session('r4', { machine: 'build', folderId: 'folder:z' }),
        ],
        [folder('folder:z', 'Zeta')],
      ),
      ['api[-:l1]', 'build[-:r1,r3]', 'gpu[main:r2]', 'Zeta[-:r4]'],
    ],
    [
      'ids of order without a session and repeated ids are skipped',
      { ...inputs([session('a1', api)]), order: ['ghost', 'a1', 'a1'] },
      ['api[-:a1]'],
    ],
  ])('%s', (_, input, expected) => {
    expect(picture(buildTree(input, '/home/ann'))).toEqual(expected);
  });

  it('gives each kind its spawn folder', () => {
    const roots = buildTree(
      { ...inputs([session('p1', { cwd: '' }), session('a1', { ...api, cwd: '/home/ann/api/src' })], [folder('folder:f', 'F')]), currentCwd: '/opt' },
      '/root',
    );
    expect(roots.map((g) => [g.kind, g.spawnCwd, g.custom])).toEqual([
      ['project', '/home/ann/api', false],
      ['folder', '/home/ann', true],
      ['playground', '/home/ann', false],
    ]);
  });

  it('counts sessions below a folder and knows an empty one', () => {
    const [parent] = buildTree(
      inputs([session('s1', { folderId: 'folder:c' }), session('s2', { folderId: 'folder:p' })], [folder('folder:p', 'P'), folder('folder:c', 'C', 'folder:p')]),
      '/',
    );
    expect([sessionCount(parent), sessionCount(parent.children[0])]).toEqual([2, 1]);
    expect(isEmptyFolder(parent)).toBe(false);
    expect(isEmptyFolder(buildTree(inputs([], [folder('folder:e', 'E')]), '/')[0])).toBe(true);
    expect(isEmptyFolder(buildTree(inputs([], [folder('folder:e', 'E'), folder('folder:k', 'K', 'folder:e')]), '/')[0])).toBe(false);
  });

  it('names the roots missing from projectOrder in tree order', () => {
    const roots = buildTree(inputs([session('p1'), session('a1', api)], [folder('folder:f', 'F')], ['folder:f']), '/');
    expect(rootsMissingFromOrder(roots, ['folder:f'])).toEqual(['/home/ann/api', '__playground__']);
  });

  it('keys branches, the empty one by its stand-in name', () => {
    expect([branchKey('/r', 'main'), branchKey('/r', '')]).toEqual(['/r::main', '/r::_no_branch_']);
  });

  it('never hangs on a long chain of parents', () => {
    const chain = Array.from({ length: 300 }, (_, i) => folder(`folder:${i}`, `F${i}`, `folder:${(i + 1) % 300}`));
    expect(folderParents(chain).get('folder:0')).toBeNull();
    expect(buildTree(inputs([], chain), '/')).toHaveLength(1);
  });
});

describe('treeRows', () => {
  const api = { projectRoot: '/r/api' };
  const state = inputs(
    [
      session('m1', { ...api, gitBranch: 'main' }),
      session('d1', { ...api, gitBranch: 'dev' }),
      session('n1', { ...api }),
      session('f1', { folderId: 'folder:f', gitBranch: 'main' }),
      session('o1', { projectRoot: '/r/one', gitBranch: 'main' }),
    ],
    [folder('folder:f', 'F'), folder('folder:e', 'E', 'folder:f')],
    ['folder:f', '/r/api', '/r/one'],
  );
  const show = (collapsed: Record<string, boolean>) =>
    treeRows(buildTree(state, '/'), collapsed).map((r) => {
      const pad = ' '.repeat(r.depth);
      if (r.kind === 'group') return `${pad}${r.group.label}`;
      if (r.kind === 'zone') return `${pad}(drop)`;
      if (r.kind === 'branch') return `${pad}@${r.branch}${r.collapsible ? (r.collapsed ? '+' : '-') : ''}`;
      return `${pad}${r.id}`;
    });

  it('folders without branch rows, one branch flat, several collapsible; sessions one step under their branch', () => {
    expect(show({})).toEqual(['F', ' E', '  (drop)', ' f1', 'api', ' @main-', '  m1', ' @dev-', '  d1', ' n1', 'one', ' @main', '  o1']);
  });

  it('collapsed groups and branches hide their content; a lone branch cannot be shut', () => {
    expect(show({ 'folder:f': true, '/r/api::dev': true, '/r/one::main': true })).toEqual([
      'F', 'api', ' @main-', '  m1', ' @dev+', ' n1', 'one', ' @main', '  o1',
    ]);
  });
});
