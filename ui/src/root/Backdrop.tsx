import { useEffect, useRef, type ReactNode } from 'react';

interface BackdropProps {
  /** Called on Escape and on a click on the backdrop itself; absent for views that only close themselves. */
  onDismiss?(): void;
  children: ReactNode;
}

/** The dimmed, blurred layer a modal view sits on; the view takes the keyboard focus. */
export function Backdrop({ onDismiss, children }: BackdropProps) {
  const layer = useRef<HTMLDivElement>(null);

  useEffect(() => {
    layer.current?.querySelector<HTMLElement>('.modal-panel')?.focus();
  }, []);

  useEffect(() => {
    if (!onDismiss) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onDismiss();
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
