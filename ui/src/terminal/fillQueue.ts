// Turns for drawing panes' histories: one at a time, and only while no pane's
// screen waits to be drawn, so screens come first.

/** Screens still to be drawn and histories waiting for them; one per page. */
export class FillQueue {
  private drawing = 0;
  private readonly waiting: Array<(done: () => void) => void> = [];
  private running = false;

  /** A screen is to be drawn; answers the call that says it has been (once). */
  screen(): () => void {
    this.drawing++;
    let drawn = false;
    return () => {
      if (drawn) return;
      drawn = true;
      this.drawing--;
      this.next();
    };
  }

  /** Runs `fill` in its turn; it calls `done` when finished. Answers the way to call it off before its turn. */
  add(fill: (done: () => void) => void): () => void {
    this.waiting.push(fill);
    this.next();
    return () => {
      const at = this.waiting.indexOf(fill);
      if (at >= 0) this.waiting.splice(at, 1);
    };
  }

  private next(): void {
    if (this.running || this.drawing > 0) return;
    const fill = this.waiting.shift();
    if (!fill) return;
    this.running = true;
    let finished = false;
    fill(() => {
      if (finished) return;
      finished = true;
      this.running = false;
      this.next();
    });
  }
}

export const fillQueue = new FillQueue();
