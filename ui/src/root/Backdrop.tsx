import { useRef, type ReactNode } from 'react';
import { useModalLayer } from '../search/ViewBackdrop';

interface BackdropProps {
  /** Called on Escape. */
  onEscape(): void;
  /** Called on a click on the backdrop itself; absent for views that stay until the user chooses. */
  onDismiss?(): void;
  children: ReactNode;
}

/** The dimmed, blurred layer a modal view sits on. */
export function Backdrop({ onEscape, onDismiss, children }: BackdropProps) {
  const layer = useRef<HTMLDivElement>(null);
  useModalLayer(layer, onEscape);
  return (
    <div
      ref={layer}
      className="modal-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onDismiss?.();
      }}
    >
      {children}
    </div>
  );
}
