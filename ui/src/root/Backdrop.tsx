import { useEffect, useRef, type ReactNode } from 'react';

interface BackdropProps {
  /** Called on Escape and on a click on the backdrop itself; absent for views that only close themselves. */
  onDismiss?(): void;
  children: ReactNode;
}

/** The dimmed, blurred layer a modal view sits on. */
export function Backdrop({ onDismiss, children }: BackdropProps) {
  const layer = useRef<HTMLDivElement>(null);

  useEffect(() => {
    // Keys go to the view while it is open, and back to where they went before once it closes.
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    layer.current?.querySelector<HTMLElement>('.modal-panel')?.focus();
    return () => {
      if (previous?.isConnected) previous.focus();
    };
  }, []);

  useEffect(() => {
    if (!onDismiss) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      // The keys go back to where they were (a terminal) as the view closes:
      // the rest of this key press must not follow them there.
      event.preventDefault();
      onDismiss();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onDismiss]);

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
