// Glue between dnd-kit's string ids and the tree's drag items.
import type { CSSProperties } from 'react';
import type { DragItem, DropTarget } from './treeDrag';

export const ROW_SLIDE = { duration: 220, easing: 'cubic-bezier(0.22, 0.9, 0.34, 1)' };
export const DROP_ANIMATION = { duration: 280, easing: 'cubic-bezier(0.22, 0.9, 0.34, 1.02)' };

const PREFIX = { group: 'g:', session: 's:', zone: 'z:' } as const;

export const dragId = (item: DropTarget): string => PREFIX[item.kind] + item.id;

export function parseDragId(id: string): DropTarget | null {
  const kind = (Object.keys(PREFIX) as (keyof typeof PREFIX)[]).find((k) => id.startsWith(PREFIX[k]));
  return kind ? ({ kind, id: id.slice(2) } as DropTarget) : null;
}

export const isDragItem = (t: DropTarget | null): t is DragItem => t !== null && t.kind !== 'zone';

/** Rows step in by 14 px per level. */
export const indent = (depth: number): CSSProperties => ({ paddingLeft: 8 + depth * 14 });
