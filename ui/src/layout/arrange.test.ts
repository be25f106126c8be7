import { chooseView, colorMenuPosition, fullscreenTabs, moveInOrder, splitRightOf } from './arrange';
import type { LayoutNode } from '../store/layoutTree';

describe('chooseView', () => {
  it.each([
    [{ orderLength: 0, focusMode: 'fullscreen', focusId: 'a', autoTile: true }, 'empty'],
    [{ orderLength: 2, focusMode: 'fullscreen', focusId: 'a', autoTile: true }, 'fullscreen'],
    [{ orderLength: 2, focusMode: 'fullscreen', focusId: null, autoTile: false }, 'mosaic'],
    [{ orderLength: 2, focusMode: 'maximized', focusId: 'a', autoTile: false }, 'maximized'],
    [{ orderLength: 2, focusMode: 'maximized', focusId: null, autoTile: true }, 'grid'],
    [{ orderLength: 2, focusMode: 'grid', focusId: 'a', autoTile: true }, 'grid'],
    [{ orderLength: 1, focusMode: 'grid', focusId: null, autoTile: false }, 'mosaic'],
  ] as const)('%o → %s', (inputs, view) => {
    expect(chooseView(inputs)).toBe(view);
  });
});

describe('moveInOrder', () => {
  it.each([
    ['forward', ['a', 'b', 'c', 'd'], 'a', 'c', ['b', 'c', 'a', 'd']],
    ['backward', ['a', 'b', 'c', 'd'], 'd', 'b', ['a', 'd', 'b', 'c']],
    ['onto itself', ['a', 'b'], 'a', 'a', null],
    ['unknown target', ['a', 'b'], 'a', 'x', null],
    ['unknown dragged', ['a', 'b'], 'x', 'a', null],
    // With some panes hidden, positions come from the full order.
    ['across hidden panes', ['a', 'h1', 'b', 'h2', 'c'], 'c', 'b', ['a', 'h1', 'c', 'b', 'h2']],
  ])('%s', (_, order, dragged, target, result) => {
    expect(moveInOrder(order, dragged, target)).toEqual(result);
  });
});

describe('fullscreenTabs', () => {
  it.each([
    [['a', 'b', 'c'], 'b', ['a', 'b', 'c']],
    [['a', 'b'], 'z', ['z', 'a', 'b']],
    [[], 'z', ['z']],
  ])('%o with %s', (visible, focus, tabs) => {
    expect(fullscreenTabs(visible, focus)).toEqual(tabs);
  });
});

describe('splitRightOf', () => {
  const row = (first: LayoutNode, second: LayoutNode, splitPercentage: number): LayoutNode => ({
    direction: 'row',
    first,
    second,
    splitPercentage,
  });
  const col = (first: LayoutNode, second: LayoutNode): LayoutNode => ({
    direction: 'column',
    first,
    second,
    splitPercentage: 40,
  });

  it.each<[string, LayoutNode | null, string, string, LayoutNode | null]>([
    ['the only pane', row('a', 'n', 65), 'a', 'n', row('a', 'n', 50)],
    ['a pane deep in the tree', row(col('a', 'b'), 'n', 65), 'b', 'n', col('a', row('b', 'n', 50))],
    ['a tree that lost the target', row('a', 'n', 65), 'gone', 'n', row('a', 'n', 65)],
    ['a tree without the new pane', col('a', 'b'), 'a', 'n', col(row('a', 'n', 50), 'b')],
  ])('%s', (_, tree, target, added, result) => {
    expect(splitRightOf(tree, target, added)).toEqual(result);
  });
});

describe('colorMenuPosition', () => {
  it.each([
    [{ right: 500, bottom: 30 }, { left: 320, top: 36 }],
    [{ right: 100, bottom: 30 }, { left: 8, top: 36 }],
  ])('%o', (button, position) => {
    expect(colorMenuPosition(button)).toEqual(position);
  });
});
