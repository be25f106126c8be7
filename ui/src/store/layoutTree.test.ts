import { asLayoutNode, balancedSplit, leaves, removeLeaf, replaceLeaf, tileGrid, type LayoutNode } from './layoutTree';

const row = (first: LayoutNode, second: LayoutNode, splitPercentage = 50): LayoutNode => ({
  direction: 'row',
  first,
  second,
  splitPercentage,
});
// h ÷ count × 100, computed the same way the tree does.
const TWO_THIRDS = (2 / 3) * 100;
const column = (first: LayoutNode, second: LayoutNode, splitPercentage = 50): LayoutNode => ({
  direction: 'column',
  first,
  second,
  splitPercentage,
});

describe('tileGrid', () => {
  it.each<[string[], LayoutNode | null]>([
    [[], null],
    [['a'], 'a'],
    [['a', 'b'], row('a', 'b')],
    [['a', 'b', 'c'], column(row('a', 'b'), 'c')],
    [['a', 'b', 'c', 'd'], column(row('a', 'b'), row('c', 'd'))],
    [['a', 'b', 'c', 'd', 'e'], column(row(row('a', 'b'), 'c', TWO_THIRDS), row('d', 'e'))],
    [
      ['a', 'b', 'c', 'd', 'e', 'f', 'g'],
      column(column(row(row('a', 'b'), 'c', TWO_THIRDS), row(row('d', 'e'), 'f', TWO_THIRDS)), 'g', TWO_THIRDS),
    ],
  ])('%j', (ids, expected) => {
    expect(tileGrid(ids)).toEqual(expected);
  });

  it('keeps every id exactly once, in order', () => {
    const ids = Array.from({ length: 23 }, (_, i) => `p${i}`);
    expect(leaves(tileGrid(ids))).toEqual(ids);
  });
});

describe('balancedSplit', () => {
  it('gives a single node back unchanged', () => {
    const node = row('a', 'b');
    expect(balancedSplit('column', [node])).toBe(node);
  });

  it('puts the larger half first', () => {
    expect(balancedSplit('column', ['a', 'b', 'c'])).toEqual(column(column('a', 'b'), 'c', TWO_THIRDS));
  });

  it('refuses an empty list', () => {
    expect(() => balancedSplit('row', [])).toThrow(RangeError);
  });
});

describe('removeLeaf', () => {
  const tree = row(column('a', 'b', 30), 'c', 70);

  it.each<[string, LayoutNode | null, string, LayoutNode | null]>([
    ['null stays null', null, 'a', null],
    ['the only leaf', 'a', 'a', null],
    ['another leaf', 'a', 'b', 'a'],
    ['one side of a split', row('a', 'b', 65), 'a', 'b'],
    ['a nested leaf keeps direction and percentage', tree, 'b', row('a', 'c', 70)],
    ['the other side', tree, 'c', column('a', 'b', 30)],
    ['an unknown id', tree, 'z', tree],
  ])('%s', (_, node, id, expected) => {
    expect(removeLeaf(node, id)).toEqual(expected);
  });

  it('leaves the given tree untouched', () => {
    const before = JSON.stringify(tree);
    removeLeaf(tree, 'a');
    expect(JSON.stringify(tree)).toBe(before);
  });
});

describe('replaceLeaf', () => {
  it.each<[LayoutNode | null, LayoutNode | null]>([
    [null, null],
    ['old', 'new'],
    [row('x', column('old', 'y', 40), 65), row('x', column('new', 'y', 40), 65)],
  ])('%j', (node, expected) => {
    expect(replaceLeaf(node, 'old', 'new')).toEqual(expected);
  });

  it('answers the same tree when the leaf is absent', () => {
    const tree = row('a', 'b');
    expect(replaceLeaf(tree, 'old', 'new')).toBe(tree);
  });
});

describe('asLayoutNode', () => {
  const deep = (n: number): unknown => (n === 0 ? 'x' : { direction: 'row', first: deep(n - 1), second: 'y', splitPercentage: 50 });

  it.each<[string, unknown, boolean]>([
    ['a leaf', 'a', true],
    ['a saved tree', row(column('a', 'b', 30), 'c', 70), true],
    ['a realistic depth', deep(40), true],
    ['null', null, false],
    ['a number', 42, false],
    ['a list', ['a', 'b'], false],
    ['a split without children', { direction: 'row', splitPercentage: 50 }, false],
    ['a split with a bad child', row('a', 7 as unknown as LayoutNode), false],
    ['a split with an odd direction', { direction: 'diagonal', first: 'a', second: 'b', splitPercentage: 50 }, false],
    ['a split without a share', { direction: 'row', first: 'a', second: 'b' }, false],
    ['an absurd depth', deep(10_000), false],
  ])('%s', (_, value, valid) => {
    expect(asLayoutNode(value)).toBe(valid ? value : null);
  });
});
