// The tiling tree: a leaf is a session id, a split holds two subtrees. This is
// react-mosaic's own tree form and is saved as is.

export type SplitDirection = 'row' | 'column';

export interface LayoutSplit {
  direction: SplitDirection;
  first: LayoutNode;
  second: LayoutNode;
  /** Share of `first`, in percent, not rounded. */
  splitPercentage: number;
}

export type LayoutNode = string | LayoutSplit;

/** Halves the list recursively, the larger half first, so every element gets an equal share. */
export function balancedSplit(direction: SplitDirection, nodes: readonly LayoutNode[]): LayoutNode {
  if (nodes.length === 0) throw new RangeError('balancedSplit needs at least one node');
  if (nodes.length === 1) return nodes[0];
  const h = Math.ceil(nodes.length / 2);
  return {
    direction,
    first: balancedSplit(direction, nodes.slice(0, h)),
    second: balancedSplit(direction, nodes.slice(h)),
    splitPercentage: (h / nodes.length) * 100,
  };
}

/** An even grid: ceil(√n) columns, rows of equal height, a shorter last row spread wide. */
export function tileGrid(ids: readonly string[]): LayoutNode | null {
  if (ids.length === 0) return null;
  if (ids.length === 1) return ids[0];
  const columns = Math.ceil(Math.sqrt(ids.length));
  const rows: LayoutNode[] = [];
  for (let i = 0; i < ids.length; i += columns) {
    rows.push(balancedSplit('row', ids.slice(i, i + columns)));
  }
  return balancedSplit('column', rows);
}

/** The tree without the leaf `id`; a split left with one child collapses into it. */
export function removeLeaf(node: LayoutNode | null, id: string): LayoutNode | null {
  if (node === null) return null;
  if (typeof node === 'string') return node === id ? null : node;
  const first = removeLeaf(node.first, id);
  const second = removeLeaf(node.second, id);
  if (first !== null && second !== null) return { ...node, first, second };
  return first ?? second;
}

/** Leaf ids from left/top to right/bottom. */
export function leaves(node: LayoutNode | null): string[] {
  if (node === null) return [];
  if (typeof node === 'string') return [node];
  return [...leaves(node.first), ...leaves(node.second)];
}

/** The tree with leaf `from` renamed to `to`; unchanged (same object) when `from` is absent. */
export function replaceLeaf(node: LayoutNode | null, from: string, to: string): LayoutNode | null {
  if (node === null) return null;
  if (typeof node === 'string') return node === from ? to : node;
  const first = replaceLeaf(node.first, from, to) as LayoutNode;
  const second = replaceLeaf(node.second, from, to) as LayoutNode;
  return first === node.first && second === node.second ? node : { ...node, first, second };
}

/** `value` when it is a well-formed tree (as read back from a file), else null. */
export function asLayoutNode(value: unknown): LayoutNode | null {
  return isLayoutNode(value, 0) ? value : null;
}

/** Deeper than any tree of real panes; guards the recursion against hostile input. */
const MAX_DEPTH = 64;

function isLayoutNode(v: unknown, depth: number): v is LayoutNode {
  if (typeof v === 'string') return true;
  if (typeof v !== 'object' || v === null || depth > MAX_DEPTH) return false;
  const split = v as Partial<LayoutSplit>;
  return (
    (split.direction === 'row' || split.direction === 'column') &&
    typeof split.splitPercentage === 'number' &&
    isLayoutNode(split.first, depth + 1) &&
    isLayoutNode(split.second, depth + 1)
  );
}
