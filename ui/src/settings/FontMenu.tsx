import { useEffect, useRef, useState } from 'react';
import { invoke } from '../bridge/bridge';
import { DEFAULT_SETTINGS } from '../store';
import { currentChoice, fontChoices, type InstalledFonts } from './fonts';

const NONE: InstalledFonts = { families: [], fallback: '' };
let asked: Promise<InstalledFonts> | null = null;

/** The installed monospace fonts, asked once per page (fonts rarely come and go while it runs). */
function installedFonts(): Promise<InstalledFonts> {
  asked ??= invoke<InstalledFonts>('list_monospace_fonts').catch(() => NONE);
  return asked;
}

/** A drop-down of the monospace fonts on this machine; the current one is marked with "✓". */
export function FontMenu({ value, onChange }: { value: string; onChange(value: string): void }) {
  const [open, setOpen] = useState(false);
  const [installed, setInstalled] = useState<InstalledFonts | null>(null);
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    let live = true;
    void installedFonts().then((fonts) => live && setInstalled(fonts));
    return () => {
      live = false;
    };
  }, []);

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

  const choices = installed ? fontChoices(installed, DEFAULT_SETTINGS.fontFamily) : [];
  const current = installed ? currentChoice(value, choices, installed) : undefined;
  const label = current?.label ?? (installed ? value : '…');
  return (
    <div className="font-menu" ref={root}>
      <button
        type="button"
        className="font-menu-button"
        aria-haspopup="listbox"
        aria-expanded={open}
        title={label}
        disabled={!installed}
        onClick={() => setOpen(!open)}
      >
        <span className="font-menu-label" style={{ fontFamily: value }}>
          {label}
        </span>
        <span className="font-menu-caret">▾</span>
      </button>
      {open && (
        <ul className="font-menu-list" role="listbox">
          {choices.map((font, i) => {
            const selected = font === current;
            return (
              <li key={font.label} role="option" aria-selected={selected} className={i === 0 ? 'font-menu-default' : undefined}>
                <button
                  type="button"
                  className={`font-menu-item${selected ? ' current' : ''}`}
                  style={{ fontFamily: font.value }}
                  onClick={() => {
                    onChange(font.value);
                    setOpen(false);
                  }}
                >
                  <span className="font-menu-check">{selected ? '✓' : ''}</span>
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
