// Which terminal has the keyboard. A pane asked for (a new one, a row
// clicked in the tree) gets it as soon as its terminal is on screen and no
// modal view is open; a modal view that closes gives it back.
import { useAppStore } from '../store';
import { paneTerminals } from './paneSignals';

/** A request for a pane that has not appeared by then is forgotten. */
const WANTED_FOR_MS = 2000;

let wanted: { id: string; until: number } | null = null;
let frame = 0;

/** Modal layers carry this attribute; while one is open, the panes wait. */
export const MODAL_ATTRIBUTE = 'data-modal-layer';

export const modalOpen = (): boolean => document.querySelector(`[${MODAL_ATTRIBUTE}]`) !== null;

/**
 * A text field outside any terminal has the keyboard. A terminal's own field
 * sits in its shadow root: the document sees the root's host there, no field.
 */
function typingInField(): boolean {
  const at = document.activeElement;
  if (!(at instanceof HTMLElement)) return false;
  return at.isContentEditable || at instanceof HTMLTextAreaElement || (at instanceof HTMLInputElement && at.type !== 'button');
}

function settle(): void {
  cancelAnimationFrame(frame);
  // After the frame: the layout has put the pane's terminal into its host.
  frame = requestAnimationFrame(() => {
    if (!wanted || modalOpen()) return;
    if (Date.now() > wanted.until) {
      wanted = null;
      return;
    }
    // The user went on into a field meanwhile (a search bar, a rename): it keeps the keyboard.
    if (typingInField()) {
      wanted = null;
      return;
    }
    const terminal = paneTerminals.get(wanted.id);
    if (!terminal?.canType()) return;
    wanted = null;
    terminal.focus();
  });
}

/** The element with the keyboard, inside a terminal's shadow root too. */
export function keyboardElement(): Element | null {
  let at = document.activeElement;
  while (at?.shadowRoot?.activeElement) at = at.shadowRoot.activeElement;
  return at;
}

/** The session whose terminal has the keyboard, or null. */
export function focusedPane(): string | null {
  const at = document.activeElement;
  return at instanceof Element ? (at.closest('[data-pane-alive]')?.getAttribute('data-pane-alive') ?? null) : null;
}

/** Gives the keyboard to the pane's terminal, now or once it is on screen. */
export function focusPane(id: string): void {
  wanted = { id, until: Date.now() + WANTED_FOR_MS };
  settle();
}

/** Called by a terminal when it is created or moves into a new host. */
export function terminalPlaced(id: string): void {
  if (wanted?.id === id) settle();
}

/**
 * Runs `give` after this frame when nothing has the keyboard then: a field
 * that closed on Enter or Escape hands the keyboard back, one left by a click
 * elsewhere leaves it where the click put it.
 */
export function whenKeyboardDropped(give: () => void): void {
  requestAnimationFrame(() => {
    if (!document.activeElement || document.activeElement === document.body) give();
  });
}

/**
 * A modal view has closed: the keyboard goes back to what had it before,
 * or, when that is gone, to the pane asked for meanwhile or the active pane.
 */
export function focusAfterModal(previous: HTMLElement | null): void {
  if (modalOpen()) return;
  if (previous?.isConnected && previous !== document.body) {
    previous.focus();
    return;
  }
  const id = wanted?.id ?? useAppStore.getState().activeId;
  if (id) focusPane(id);
}
