import type { ReactNode } from 'react';
import './views.css';

interface ViewBackdropProps {
  /** Called for a press on the backdrop outside the panel. */
  onClose(): void;
  children: ReactNode;
}

/** The dimmed layer over the whole window that the search, history and usage panels sit on. */
export function ViewBackdrop({ onClose, children }: ViewBackdropProps) {
  return (
    <div
      className="view-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      {children}
    </div>
  );
}
