// Records for tree and drag tests.
import type { FolderRecord, SessionRecord } from '../../store/types';
import type { TreeInputs } from '../sessionTree';

export function session(id: string, patch: Partial<SessionRecord> = {}): SessionRecord {
  return {
    id,
    label: id,
    cwd: '/home/ann/play',
    command: 'bash',
    args: [],
    kind: 'shell',
    color: null,
    workspaceId: 'ws:1',
    createdAt: 0,
    status: 'running',
    activity: 'idle',
    lastActivityAt: 0,
    ...patch,
  };
}

export function folder(id: string, name: string, parentId: string | null = null, childOrder?: string[]): FolderRecord {
  return { id, name, parentId, color: null, createdAt: 0, ...(childOrder ? { childOrder } : {}) };
}

export function inputs(sessions: SessionRecord[], folders: FolderRecord[] = [], projectOrder: string[] = []): TreeInputs {
  return {
    sessions: Object.fromEntries(sessions.map((s) => [s.id, s])),
    order: sessions.map((s) => s.id),
    folders,
    projectOrder,
    currentCwd: '',
  };
}
