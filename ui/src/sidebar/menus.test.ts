import { folder } from '../layout/testing/treeFixtures';
import { folderMenu, projectMenu, sessionMenu } from './menus';

const labels = (items: { label: string; danger?: boolean }[]) => items.map((i) => (i.danger ? `!${i.label}` : i.label));

describe('folder menu', () => {
  it.each([
    [true, ['Rename', 'New sub-folder', '!Delete folder']],
    [false, ['Rename', 'New sub-folder', '!Delete folder (empty first)']],
  ])('empty %s', (empty, expected) => {
    expect(labels(folderMenu(empty))).toEqual(expected);
  });
});

describe('session menu', () => {
  const folders = [folder('folder:a', 'Alpha'), folder('folder:b', 'Beta "2"', 'folder:a')];
  it.each<[string | null, typeof folders, string[]]>([
    [null, [], ['Rename', '!Kill']],
    [null, folders, ['Rename', 'Move to "Alpha"', 'Move to "Beta "2""', '!Kill']],
    ['folder:a', folders, ['Rename', 'Remove from folder', 'Move to "Beta "2""', '!Kill']],
  ])('filed in %s', (filedIn, list, expected) => {
    expect(labels(sessionMenu(filedIn, list))).toEqual(expected);
  });

  it('offers a review first in a git repository', () => {
    expect(labels(sessionMenu(null, [], true))).toEqual(['Review changes', 'Rename', '!Kill']);
  });
});

describe('project menu', () => {
  it('starts each kind of agent in a new worktree and prunes vanished ones', () => {
    expect(projectMenu().map((i) => i.action)).toEqual([
      { act: 'newWorktree', agent: 'claude' },
      { act: 'newWorktree', agent: 'codex' },
      { act: 'newWorktree', agent: 'shell' },
      { act: 'pruneWorktrees' },
    ]);
  });
});
