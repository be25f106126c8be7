// A pane comes on screen with only what its last screen needs of long stored
// output, so twenty reattached panes show at once. Its history comes from a
// second terminal: made in the pane's own element, under the first and out of
// sight (hidden, it keeps its layout and its scroll position, as an element
// moved into place would not), it draws the whole stored output and
// everything that arrives meanwhile, and takes the first one's place once both
// have parsed all they were given, so nothing is drawn twice or missed. One
// pane's history at a time, and only once no screen waits to be drawn:
// screens come first.
import { outputBus } from '../bridge/outputBus';
import { useAppStore } from '../store';
import type { SessionKind } from '../store/types';
import { PaneTerminal, type Drawing } from './paneTerminal';
import { fillQueue } from './fillQueue';
import { makeSoon } from './terminalMaking';

/** A terminal and the element of its own it lives in. */
interface Layered {
  layer: HTMLElement;
  pane: PaneTerminal;
}

/** An element for one terminal, filling `parent`; a hidden one goes under the others. */
function newLayer(parent: HTMLElement, hidden = false): HTMLElement {
  const layer = document.createElement('div');
  layer.className = hidden ? 'terminal-layer filling' : 'terminal-layer';
  parent.insertBefore(layer, hidden ? parent.firstChild : null);
  return layer;
}

/**
 * One pane's terminal, drawn screen first and completed later. `shown` hears
 * of each terminal that becomes the pane's (the first, then the completed one).
 */
export class PaneView {
  private current: Layered | null = null;
  private readonly cleanups: Array<() => void> = [];

  constructor(
    private readonly container: HTMLElement,
    private readonly id: string,
    private readonly kind: SessionKind,
    private readonly shown: (pane: PaneTerminal) => void,
  ) {
    const screenDrawn = fillQueue.screen();
    this.cleanups.push(screenDrawn);
    this.cleanups.push(
      makeSoon(() => {
        const layer = newLayer(container);
        const pane = this.make(layer, { screenFirst: true });
        this.current = { layer, pane };
        shown(pane);
        if (pane.settled) screenDrawn();
        else this.cleanups.push(pane.onSettled(screenDrawn));
        if (pane.partial) this.cleanups.push(fillQueue.add((done) => this.fill(done)));
      }),
    );
  }

  dispose(): void {
    for (const cleanup of this.cleanups.splice(0).reverse()) cleanup();
    this.current?.pane.dispose();
    this.current?.layer.remove();
    this.current = null;
  }

  private make(layer: HTMLElement, drawing: Drawing): PaneTerminal {
    return new PaneTerminal(layer, this.id, this.kind, useAppStore.getState().settings, drawing);
  }

  /** Draws the whole history out of sight, then puts it in the shown terminal's place. */
  private fill(done: () => void): void {
    let filler: Layered | null = null;
    const stops: Array<() => void> = [];
    const stop = () => {
      for (const s of stops.splice(0)) s();
      done();
    };
    this.cleanups.push(() => {
      stop();
      filler?.pane.dispose();
      filler?.layer.remove();
    });
    const make = () => {
      const shown = this.current;
      if (!shown) return stop();
      const layer = newLayer(this.container, true);
      const made = { layer, pane: this.make(layer, { hidden: true }) };
      filler = made;
      // Checked again after the write callback that reported it: a
      // terminal is not disposed of while it is still handing out callbacks.
      const trySwap = () =>
        queueMicrotask(() => {
          if (!filler?.pane.settled) return;
          // The history is drawn: the next pane's may start, even while a
          // flood here keeps the two terminals from being done at once.
          done();
          if (shown.pane.settled) {
            this.swap(shown, filler);
            filler = null;
            stop();
          }
        });
      stops.push(shown.pane.onSettled(trySwap), made.pane.onSettled(trySwap));
      trySwap();
    };
    // The older output is asked for in this pane's turn: screens first.
    stops.push(outputBus.whenWhole(this.id, () => stops.push(makeSoon(make))));
  }

  private swap(old: Layered, next: Layered): void {
    const before = old.pane.term.buffer.active;
    const fromBottom = before.baseY - before.viewportY;
    const focused = old.layer.contains(document.activeElement);
    next.pane.searchQuery = old.pane.searchQuery;
    next.layer.classList.remove('filling');
    old.pane.dispose();
    old.layer.remove();
    this.current = next;
    next.pane.promote();
    if (fromBottom > 0) next.pane.term.scrollToLine(next.pane.term.buffer.active.baseY - fromBottom);
    if (focused) next.pane.focus();
    this.shown(next.pane);
    performance.mark('nolvi:history');
  }
}
