// Back-pressure between one terminal view and its session. The emulator parses
// far slower than a child can write, so the view counts bytes handed to the
// terminal whose write callback has not fired yet and pauses the session's
// reader above a high watermark, resuming it below a low one.

export const HIGH_WATERMARK = 1024 * 1024;
export const LOW_WATERMARK = 256 * 1024;

export interface FlowActions {
  pause(): void;
  resume(): void;
}

export class WriteFlow {
  private pending = 0;
  private paused = false;
  private released = false;

  constructor(
    private readonly actions: FlowActions,
    private readonly high = HIGH_WATERMARK,
    private readonly low = LOW_WATERMARK,
  ) {}

  /** Bytes just handed to the terminal. */
  queued(bytes: number): void {
    this.pending += bytes;
    if (!this.paused && !this.released && this.pending > this.high) {
      this.paused = true;
      this.actions.pause();
    }
  }

  /** The terminal has parsed a write of this many bytes. */
  written(bytes: number): void {
    this.pending = Math.max(0, this.pending - bytes);
    if (this.paused && this.pending < this.low) {
      this.paused = false;
      this.actions.resume();
    }
  }

  /** The view goes away: its pending writes will never complete, so never leave the session paused. */
  release(): void {
    this.released = true;
    if (this.paused) {
      this.paused = false;
      this.actions.resume();
    }
  }
}
