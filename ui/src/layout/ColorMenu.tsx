import { useEffect, useRef } from 'react';
import { createPortal } from 'react-dom';
import { PALETTE } from '../store';
import { colorMenuPosition } from './arrange';

interface Props {
  anchor: HTMLElement;
  current: string | null;
  choose(color: string | null): void;
  close(): void;
}

/** The floating palette of a pane's colour button. */
export function ColorMenu({ anchor, current, choose, close }: Props) {
  const menu = useRef<HTMLDivElement>(null);
  const { left, top } = colorMenuPosition(anchor.getBoundingClientRect());

  useEffect(() => {
    const onPointer = (event: MouseEvent) => {
      const target = event.target as Node;
      if (!menu.current?.contains(target) && !anchor.contains(target)) close();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') close();
    };
    window.addEventListener('mousedown', onPointer, true);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('mousedown', onPointer, true);
      window.removeEventListener('keydown', onKey);
    };
  }, [anchor, close]);

  return createPortal(
    <div
      ref={menu}
      className="color-menu"
      style={{ left, top }}
      // React events bubble through the portal: keep them from the toolbar's drag and rename handlers.
      onPointerDown={(e) => e.stopPropagation()}
      onMouseDown={(e) => e.stopPropagation()}
      onContextMenu={(e) => e.stopPropagation()}
    >
      <div className="color-menu-grid">
        {PALETTE.map(({ name, value }) => (
          <button
            key={value}
            title={name}
            className={`color-swatch${value === current ? ' current' : ''}`}
            style={{ background: value }}
            onClick={() => choose(value)}
          />
        ))}
      </div>
      <button className="color-clear" disabled={!current} onClick={() => choose(null)}>
        Clear color
      </button>
    </div>,
    document.body,
  );
}
