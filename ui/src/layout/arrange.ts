// Pure decisions of the pane views: which view to draw, where a dragged grid
// pane lands, the fullscreen tab strip, the split button's tree change.
import { leaves, removeLeaf, type LayoutNode } from '../store/layoutTree';

export type WorkspaceView = 'empty' | 'fullscreen' | 'maximized' | 'grid' | 'mosaic';

export interface ViewInputs {
  orderLength: number;
  focusMode: 'grid' | 'maximized' | 'fullscreen';
  focusId: string | null;
  autoTile: boolean;
}

export function chooseView({ orderLength, focusMode, focusId, autoTile }: ViewInputs): WorkspaceView {
  if (orderLength === 0) return 'empty';
  if (focusMode === 'fullscreen' && focusId) return 'fullscreen';
  if (focusMode === 'maximized' && focusId) return 'maximized';
  return autoTile ? 'grid' : 'mosaic';
}

/**
 * The full order after dropping `dragged` onto `target`: the dragged id takes
 * the target's former index. Null when nothing changes.
 */
export function moveInOrder(order: readonly string[], dragged: string, target: string): string[] | null {
  const from = order.indexOf(dragged);
  const to = order.indexOf(target);
  if (from < 0 || to < 0 || from === to) return null;
  const next = order.filter((id) => id !== dragged);
  next.splice(to, 0, dragged);
  return next;
}

/** Tabs below a fullscreen pane: the visible panes, with the focused one in front when hidden. */
export function fullscreenTabs(visible: readonly string[], focusId: string): string[] {
  return visible.includes(focusId) ? [...visible] : [focusId, ...visible];
}

/** Moves `added` (wherever the tree put it) into the right half of `target`'s place. */
export function splitRightOf(tree: LayoutNode | null, target: string, added: string): LayoutNode | null {
  const without = removeLeaf(tree, added);
  // The target is gone meanwhile: leave the tree as the spawn made it.
  if (!leaves(without).includes(target)) return tree;
  const place = (node: LayoutNode): LayoutNode => {
    if (typeof node === 'string') {
      return node === target ? { direction: 'row', first: target, second: added, splitPercentage: 50 } : node;
    }
    return { ...node, first: place(node.first), second: place(node.second) };
  };
  return place(without!);
}

/** Colour menu placement: 6 px below the button, right edge 180 px after its left, at least 8 px from the window edge. */
export function colorMenuPosition(button: { right: number; bottom: number }): { left: number; top: number } {
  return { left: Math.max(8, button.right - 180), top: button.bottom + 6 };
}
