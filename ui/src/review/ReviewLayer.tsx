import { useRef, type ReactNode } from 'react';
import { useModalLayer } from '../search/ViewBackdrop';

/** The dimmed layer a worktree dialog or the review view sits on; Escape closes it. */
export function ReviewLayer({ onClose, dismissable = true, children }: { onClose(): void; dismissable?: boolean; children: ReactNode }) {
  const layer = useRef<HTMLDivElement>(null);
  useModalLayer(layer, onClose);
  return (
    <div
      ref={layer}
      className="modal-backdrop"
      onMouseDown={(event) => {
        if (dismissable && event.target === event.currentTarget) onClose();
      }}
    >
      {children}
    </div>
  );
}
