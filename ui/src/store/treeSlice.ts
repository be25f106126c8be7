// Sidebar tree state of the active workspace: folders, group order, rows, selection.
import { newFolderId } from './ids';
import { unique, type Slice } from './slice';
import type { TreeActions } from './types';
import { folderClosure } from './visible';

export const treeSlice: Slice<TreeActions> = (set, get) => {
  const save = () => void get().persist();
  return {
    addFolder(name, parentId = null) {
      const id = newFolderId();
      const folder = { id, name: name.trim() || 'New Folder', parentId, color: null, createdAt: Date.now() };
      set((s) => ({
        folders: [...s.folders, folder],
        projectOrder: parentId === null ? [...s.projectOrder, id] : s.projectOrder,
      }));
      save();
      return id;
    },

    renameFolder(id, name) {
      const trimmed = name.trim();
      if (!trimmed) return;
      set((s) => ({ folders: s.folders.map((f) => (f.id === id ? { ...f, name: trimmed } : f)) }));
      save();
    },

    deleteFolder(id) {
      set((s) => {
        const doomed = folderClosure(s.folders, id);
        const sessions = { ...s.sessions };
        for (const record of Object.values(s.sessions)) {
          if (record.folderId && doomed.has(record.folderId)) sessions[record.id] = { ...record, folderId: null };
        }
        return {
          sessions,
          folders: s.folders.filter((f) => !doomed.has(f.id)),
          projectOrder: s.projectOrder.filter((g) => !doomed.has(g)),
        };
      });
      save();
    },

    setFolderChildOrder(id, ids) {
      const childOrder = unique(ids);
      set((s) => ({ folders: s.folders.map((f) => (f.id === id ? { ...f, childOrder } : f)) }));
      save();
    },

    setSessionFolder(sessionId, folderId) {
      set((s) => {
        const record = s.sessions[sessionId];
        if (!record || (record.folderId ?? null) === folderId) return s;
        return { sessions: { ...s.sessions, [sessionId]: { ...record, folderId } } };
      });
      save();
    },

    setProjectOrder(ids) {
      set({ projectOrder: unique(ids) });
      save();
    },

    setCollapsed(key, value) {
      set((s) => ({ collapsed: { ...s.collapsed, [key]: value } }));
      save();
    },

    setTreeSelection(id) {
      set({ treeSelectionId: id });
      save();
    },

    setGridScope(scope) {
      set({ gridScope: scope });
      save();
    },

    toggleSidebar() {
      set((s) => ({ sidebarCollapsed: !s.sidebarCollapsed }));
      save();
    },

    setCurrentCwd(path) {
      set({ currentCwd: path });
      save();
    },
  };
};
