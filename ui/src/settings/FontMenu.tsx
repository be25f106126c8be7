import { useEffect, useRef, useState } from 'react';
import { FONT_CHOICES, fontLabel } from './fonts';

/** A drop-down of the terminal fonts; the current one is marked with "✓". */
export function FontMenu({ value, onChange }: { value: string; onChange(value: string): void }) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onPointer = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    // Captured first, so Escape closes only the menu and not the panel around it.
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.stopPropagation();
      setOpen(false);
    };
    window.addEventListener('mousedown', onPointer);
    window.addEventListener('keydown', onKey, true);
    return () => {
      window.removeEventListener('mousedown', onPointer);
      window.removeEventListener('keydown', onKey, true);
    };
  }, [open]);

  const label = fontLabel(value);
  return (
    <div className="font-menu" ref={root}>
      <button
        type="button"
        className="font-menu-button"
        aria-haspopup="listbox"
        aria-expanded={open}
        title={label}
        onClick={() => setOpen(!open)}
      >
        <span className="font-menu-label" style={{ fontFamily: value }}>
          {label}
        </span>
        <span className="font-menu-caret">▾</span>
      </button>
      {open && (
        <ul className="font-menu-list" role="listbox">
          {FONT_CHOICES.map((font) => {
            const current = font.value === value;
            return (
              <li key={font.label} role="option" aria-selected={current}>
                <button
                  type="button"
                  className={`font-menu-item${current ? ' current' : ''}`}
                  style={{ fontFamily: font.value }}
                  onClick={() => {
                    onChange(font.value);
                    setOpen(false);
                  }}
                >
                  <span className="font-menu-check">{current ? '✓' : ''}</span>
                  {font.label}
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
