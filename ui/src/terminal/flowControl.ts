// Back-pressure between one terminal view and its session. The emulator parses
// far slower than a child can write, so the view counts bytes handed to the
// terminal whose write callback has not fired yet and pauses the session's
// reader above a high watermark, resuming it below a low one. The marks
// follow the terminal's parse speed: slow output (`yes`) may queue only about
// half a second's worth, so Ctrl+C shows its prompt promptly; fast output up
// to 1 MiB, so the terminal never runs dry while its session resumes.

export const HIGH_WATERMARK = 1024 * 1024;
export const MIN_HIGH_WATERMARK = 128 * 1024;
const QUEUED_MS = 500;

export interface Watermarks {
  high: number;
  low: number;
}

export function watermarksFor(msPerByte: number): Watermarks {
  const high = Math.round(Math.min(HIGH_WATERMARK, Math.max(MIN_HIGH_WATERMARK, QUEUED_MS / msPerByte)));
  return { high, low: Math.round(high / 2) };
}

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
    private readonly marks: () => Watermarks,
  ) {}

  /** Bytes just handed to the terminal. */
  queued(bytes: number): void {
    this.pending += bytes;
    if (!this.paused && !this.released && this.pending > this.marks().high) {
      this.paused = true;
      this.actions.pause();
    }
  }

  /** The terminal has parsed a write of this many bytes. */
  written(bytes: number): void {
    this.pending = Math.max(0, this.pending - bytes);
    if (this.paused && this.pending < this.marks().low) {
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
