import { useState } from 'react';
import {
  closestCenter,
  DndContext,
  DragOverlay,
  PointerSensor,
  useSensor,
  useSensors,
  type DragEndEvent,
  type DragStartEvent,
} from '@dnd-kit/core';
import { rectSortingStrategy, SortableContext, useSortable } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { useShallow } from 'zustand/react/shallow';
import { useAppStore, visiblePanes } from '../store';
import { PaneHost } from '../terminal/PaneHost';
import { moveInOrder } from './arrange';
import { PaneToolbar } from './PaneToolbar';
import { statusFields } from '../sessions/status';
import { StatusDot } from './StatusDot';
import { WelcomeCard } from './WelcomeCard';

const SLIDE = { duration: 220, easing: 'cubic-bezier(0.2, 0.8, 0.2, 1)' };

function GridCell({ id }: { id: string }) {
  const { attributes, listeners, setNodeRef, transform, transition, isDragging, over } = useSortable({
    id,
    transition: SLIDE,
  });
  const style = {
    transform: [CSS.Transform.toString(transform), isDragging ? 'scale(0.92)' : ''].join(' ').trim() || undefined,
    transition: transition ?? undefined,
  };
  return (
    <div
      ref={setNodeRef}
      // The dragged cell already stands where the pane will land (the others
      // made room for it): that is the place the outline marks.
      className={`pane-cell${isDragging ? ' dragging' : ''}${isDragging && over && over.id !== id ? ' drop-target' : ''}`}
      style={style}
      data-pane-cell={id}
    >
      <PaneToolbar id={id} handle={{ ...attributes, ...listeners }} />
      <div className="pane-body">
        <PaneHost id={id} />
      </div>
    </div>
  );
}

function DragPreview({ id }: { id: string }) {
  const session = useAppStore((s) => s.sessions[id]);
  if (!session) return null;
  return (
    <div className="drag-preview">
      <StatusDot {...statusFields(session)} />
      <span>{session.label}</span>
    </div>
  );
}

/** Every visible pane in an even grid; dragging a toolbar reorders. */
export function GridView() {
  const visible = useAppStore(useShallow(visiblePanes));
  const [dragged, setDragged] = useState<string | null>(null);
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 5 } }));

  if (visible.length === 0) return <WelcomeCard />;

  const columns = Math.max(1, Math.ceil(Math.sqrt(visible.length)));
  const rows = Math.ceil(visible.length / columns);

  const onDragEnd = ({ active, over }: DragEndEvent) => {
    setDragged(null);
    if (!over) return;
    const { order, reorder } = useAppStore.getState();
    const next = moveInOrder(order, String(active.id), String(over.id));
    if (next) reorder(next);
  };

  return (
    <DndContext
      sensors={sensors}
      collisionDetection={closestCenter}
      onDragStart={({ active }: DragStartEvent) => setDragged(String(active.id))}
      onDragEnd={onDragEnd}
      onDragCancel={() => setDragged(null)}
    >
      <SortableContext items={visible} strategy={rectSortingStrategy}>
        <div
          className="pane-grid"
          style={{
            gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))`,
            gridTemplateRows: `repeat(${rows}, minmax(0, 1fr))`,
          }}
        >
          {visible.map((id) => (
            <GridCell key={id} id={id} />
          ))}
        </div>
      </SortableContext>
      <DragOverlay dropAnimation={null}>{dragged ? <DragPreview id={dragged} /> : null}</DragOverlay>
    </DndContext>
  );
}
