// Turns a stream of output chunks into "working" / "idle" reports. A report
// goes out when a burst starts and when it has been silent for 800 ms; the
// chunks in between only restart the timer, so a flood causes two store
// changes per burst instead of one per chunk. A session held back while its
// view catches up is silent only because of that: it stays working.

export type Activity = 'working' | 'idle';

export const IDLE_AFTER_MS = 800;

export class BurstTracker {
  private working = false;
  private held = false;
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor(private readonly report: (activity: Activity) => void) {}

  /** A chunk of output; one that `mayStart` is false for only extends a burst already running. */
  chunk(mayStart = true): void {
    if (!this.working && !mayStart) return;
    if (!this.working) {
      this.working = true;
      this.report('working');
    }
    this.restartSilence();
  }

  /** The session's output is held back (true) or flows again (false). */
  hold(held: boolean): void {
    this.held = held;
    if (this.working) this.restartSilence();
  }

  private restartSilence(): void {
    clearTimeout(this.timer);
    this.timer = undefined;
    if (this.held) return;
    this.timer = setTimeout(() => {
      this.timer = undefined;
      this.working = false;
      this.report('idle');
    }, IDLE_AFTER_MS);
  }

  dispose(): void {
    clearTimeout(this.timer);
    this.timer = undefined;
  }
}
