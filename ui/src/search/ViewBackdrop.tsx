import { useEffect, useRef, useState, type ReactNode, type RefObject } from 'react';
import { focusAfterModal, keyboardElement, MODAL_ATTRIBUTE } from '../terminal/paneFocus';
import './views.css';

const FOCUSABLE = 'button:not([disabled]), input:not([disabled]), select, textarea, a[href], [tabindex]:not([tabindex="-1"])';

/** Tab and Shift+Tab go round the layer's controls and never leave it. */
function keepTabInside(event: KeyboardEvent, layer: HTMLElement): void {
  const stops = [...layer.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((e) => e.checkVisibility?.() ?? true);
  event.preventDefault();
  if (stops.length === 0) return;
  const at = stops.indexOf(document.activeElement as HTMLElement);
  // From the panel itself (or anything not a stop) Tab enters at either end.
  const next = at < 0 ? (event.shiftKey ? stops.length - 1 : 0) : (at + (event.shiftKey ? -1 : 1) + stops.length) % stops.length;
  stops[next].focus();
}

/**
 * What every modal layer does: it takes the keyboard while open (its panel,
 * unless a control inside has already taken it), keeps Tab inside, closes on
 * Escape when given `onEscape`, holds the window's shortcuts back (they see
 * the layer's attribute) and gives the keyboard back when it closes.
 */
export function useModalLayer(layer: RefObject<HTMLElement>, onEscape?: () => void): void {
  // Read while rendering, before any control inside takes the focus.
  const [previous] = useState(() => {
    const at = keyboardElement();
    return at instanceof HTMLElement ? at : null;
  });
  const escape = useRef(onEscape);
  escape.current = onEscape;

  useEffect(() => {
    const element = layer.current;
    if (!element) return;
    element.setAttribute(MODAL_ATTRIBUTE, '');
    if (!element.contains(document.activeElement)) element.querySelector<HTMLElement>('[role="dialog"]')?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Tab') keepTabInside(event, element);
      else if (event.key === 'Escape' && escape.current) {
        event.preventDefault();
        escape.current();
      }
    };
    element.addEventListener('keydown', onKey);
    return () => {
      element.removeEventListener('keydown', onKey);
      element.removeAttribute(MODAL_ATTRIBUTE);
      focusAfterModal(previous);
    };
  }, [layer, previous]);
}

interface ViewBackdropProps {
  /** Called for a press on the backdrop outside the panel. */
  onClose(): void;
  children: ReactNode;
}

/** The dimmed layer over the whole window that the search, history and usage panels sit on. */
export function ViewBackdrop({ onClose, children }: ViewBackdropProps) {
  const layer = useRef<HTMLDivElement>(null);
  useModalLayer(layer);
  return (
    <div
      ref={layer}
      className="view-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      {children}
    </div>
  );
}
