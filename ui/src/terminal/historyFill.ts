// A pane comes on screen with only what its last screen needs of long stored
// output, so twenty reattached panes show at once. Its history comes from a
// second terminal: made out of sight in the parking element at the pane's
// size, it draws the whole stored output and everything that arrives
// meanwhile, and takes the first one's place once both have parsed all they
// were given, so nothing is drawn twice or missed. One pane's history at a
// time, and only once no screen waits to be drawn: screens come first.
import { useAppStore } from '../store';
import type { SessionKind } from '../store/types';
import { PARKING_ID } from './paneHosts';
import { PaneTerminal, type Drawing } from './paneTerminal';
import { fillQueue } from './fillQueue';
import { makeSoon } from './terminalMaking';

/** A terminal and the element of its own it lives in. */
interface Layered {
  layer: HTMLElement;
  pane: PaneTerminal;
}

/** An element for one terminal, filling `parent`. */
function newLayer(parent: HTMLElement): HTMLElement {
  const layer = document.createElement('div');
  layer.className = 'terminal-layer';
  parent.appendChild(layer);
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
    const parking = document.getElementById(PARKING_ID);
    if (!parking || !this.current) return done();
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
    stops.push(
      makeSoon(() => {
        const shown = this.current;
        if (!shown) return stop();
        // The pane's size, so the history is laid out as it will be shown.
        const layer = newLayer(parking);
        const follow = () => {
          const { width, height } = shown.layer.getBoundingClientRect();
          Object.assign(layer.style, { width: `${width}px`, height: `${height}px`, inset: 'auto' });
        };
        follow();
        const made = { layer, pane: this.make(layer, { shadow: true }) };
        filler = made;
        const observer = new ResizeObserver(follow);
        observer.observe(shown.layer);
        stops.push(() => observer.disconnect());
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
      }),
    );
  }

  private swap(old: Layered, next: Layered): void {
    const before = old.pane.term.buffer.active;
    const fromBottom = before.baseY - before.viewportY;
    const focused = old.layer.contains(document.activeElement);
    next.pane.searchQuery = old.pane.searchQuery;
    old.pane.dispose();
    old.layer.remove();
    next.layer.removeAttribute('style');
    this.container.appendChild(next.layer);
    this.current = next;
    next.pane.promote();
    if (fromBottom > 0) next.pane.term.scrollToLine(next.pane.term.buffer.active.baseY - fromBottom);
    if (focused) next.pane.focus();
    this.shown(next.pane);
  }
}
