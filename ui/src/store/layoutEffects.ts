// How a workspace's display order and tiling tree follow spawns and kills. Pure.
import { leaves, removeLeaf, replaceLeaf, tileGrid, type LayoutNode } from './layoutTree';

export interface Tiling {
  order: string[];
  layout: LayoutNode | null;
}

/** Share of the existing tree when a pane is added to the right in manual tiling. */
const MANUAL_INSERT_PERCENT = 65;

/**
 * Appends `id`. Grid tiling re-tiles; manual tiling puts the pane in place of
 * `replacesLeaf` when the tree still names it, else to the right of everything.
 */
export function afterSpawn(t: Tiling, id: string, autoTile: boolean, replacesLeaf?: string): Tiling {
  const order = [...t.order, id];
  if (autoTile) return { order, layout: tileGrid(order) };
  if (replacesLeaf !== undefined && leaves(t.layout).includes(replacesLeaf)) {
    return { order, layout: replaceLeaf(t.layout, replacesLeaf, id) };
  }
  if (t.layout === null) return { order, layout: id };
  return { order, layout: { direction: 'row', first: t.layout, second: id, splitPercentage: MANUAL_INSERT_PERCENT } };
}

export function afterKill(t: Tiling, id: string, autoTile: boolean): Tiling {
  const order = t.order.filter((x) => x !== id);
  return { order, layout: autoTile ? tileGrid(order) : removeLeaf(t.layout, id) };
}

/**
 * Drops leaves that name none of `order` (sessions of an earlier run that did
 * not come back); an emptied tree with sessions left becomes a grid of them.
 */
export function pruneLayout(t: Tiling): LayoutNode | null {
  let layout = t.layout;
  for (const leaf of leaves(layout)) if (!t.order.includes(leaf)) layout = removeLeaf(layout, leaf);
  return layout === null ? tileGrid(t.order) : layout;
}
