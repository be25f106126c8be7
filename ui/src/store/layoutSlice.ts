// Tiling order, the manual tree, focus modes and the in-pane search.
import { tileGrid } from './layoutTree';
import type { Slice } from './slice';
import type { LayoutActions } from './types';

/** Same members as `order`, each once. */
function isPermutation(ids: readonly string[], order: readonly string[]): boolean {
  const members = new Set(order);
  return ids.length === order.length && new Set(ids).size === ids.length && ids.every((id) => members.has(id));
}

export const layoutSlice: Slice<LayoutActions> = (set, get) => ({
  setLayout(node) {
    set({ layout: node, autoTile: false });
    void get().persist();
  },

  reorder(ids) {
    set((s) => (isPermutation(ids, s.order) ? { order: [...ids], layout: tileGrid(ids) } : s));
    void get().persist();
  },

  reorderSessions(ids) {
    set((s) => {
      if (!isPermutation(ids, s.order)) return s;
      return { order: [...ids], layout: s.autoTile ? tileGrid(ids) : s.layout };
    });
    void get().persist();
  },

  setActive: (id) => set({ activeId: id }),
  enterMaximize: (id) => set({ focusMode: 'maximized', focusId: id, activeId: id }),
  enterFullscreen: (id) => set({ focusMode: 'fullscreen', focusId: id, activeId: id }),
  exitFocus: () => set({ focusMode: 'grid', focusId: null }),
  setAutoTile(on) {
    // Either way the panes start from an even grid of their order: the grid
    // draws it, and the manual view begins from it.
    set((s) => (s.autoTile === on ? s : { autoTile: on, layout: tileGrid(s.order) }));
    void get().persist();
  },
  openSearch: (id) => set({ searchVisibleFor: id, activeId: id }),
  closeSearch: () => set({ searchVisibleFor: null }),
});
