// Shares the page's time between terminals that receive output faster than
// xterm.js can parse it. Left to itself every busy terminal runs its own
// 12 ms parse slice in turn, so with eight of them flooding a keystroke echo
// in a ninth waits for all eight slices and their repaints. Here a busy
// terminal's output waits in a queue and one piece at a time, across all
// terminals, is handed over, sized from that terminal's measured parse speed
// to a couple of slices. A terminal with nothing waiting gets its output at
// once, so echoes and prompts never queue behind a flood, and a key press
// holds the floods back until its echo is through. The terminal the user
// types in goes first whenever it has output waiting, every other turn, so a
// program redrawing there (an agent's prompt) is not kept behind the floods
// and the floods are not stopped by it. Stored output drawn again (a backlog
// of a megabyte, when a window attaches) goes in pieces when it is longer than
// one, so the page answers while it is parsed, and after other terminals'
// live output.

/** The part of an xterm.js terminal the feeder writes to. */
export interface WriteTarget {
  write(data: Uint8Array | string, callback?: () => void): void;
}

export interface FeederClock {
  now(): number;
  /** Runs `task` soon, as its own task, so repaints and input can come between. */
  post(task: () => void): void;
  later(ms: number, task: () => void): void;
}

/** Parse time aimed at for one piece while several terminals are busy. */
export const PIECE_MS = 16;
/** With only one busy terminal nobody waits on it, so fewer, larger pieces
 * spend less of the page's time on repaints between them. */
export const ALONE_PIECE_MS = 48;
/** A backlog drawn again while no live output waits: each piece costs the
 * page a repaint, so fewer, larger ones draw it sooner; the page still answers
 * between them. */
export const REPLAY_PIECE_MS = 120;
/** How long a keystroke in one terminal holds back the others' pieces at most:
 * until its echo has been parsed, the page's time goes to that terminal. */
export const TYPING_HOLD_MS = 50;
export const MIN_PIECE = 1024;
export const MAX_PIECE = 256 * 1024;
// Parse cost assumed before a terminal has been measured: about `yes` speed,
// the slowest common output.
const INITIAL_MS_PER_BYTE = 1 / 1024;
// Pieces smaller than this time too coarsely to update the estimate.
const MEASURABLE = 512;

export interface FeedSink {
  /** The terminal's measured parse cost. */
  readonly msPerByte: number;
  /**
   * Output for the terminal, in order; `written` is called once it has been
   * parsed. Stored output (drawn again) is never parsed in one write with
   * live output, so each write's answers can be told apart.
   */
  push(chunk: Uint8Array | string, written?: () => void, stored?: boolean): void;
  /** The user typed into this terminal: its echo goes before other terminals' pieces. */
  typed(): void;
  /** The terminal got (true) or lost (false) the keyboard. */
  focused(has: boolean): void;
  /** Forgets what is still queued; callbacks of queued output never fire. */
  detach(): void;
}

interface Entry {
  data: Uint8Array | string;
  written?: () => void;
  stored: boolean;
}

class Sink implements FeedSink {
  queue: Entry[] = [];
  head = 0;
  // Bytes of the first queued entry already handed over, when a piece split it.
  offset = 0;
  busy = false;
  msPerByte = INITIAL_MS_PER_BYTE;
  handed = 0; // writes handed to the terminal so far

  constructor(
    readonly target: WriteTarget,
    private readonly feeder: OutputFeeder,
  ) {}

  push(data: Uint8Array | string, written?: () => void, stored = false): void {
    // Stored output longer than a piece would hold the page for its whole
    // parse; a screen's worth (a reattached pane's first drawing) goes at once,
    // as one busy terminal's piece would.
    const short = !stored || data.length <= ALONE_PIECE_MS / this.msPerByte;
    if (short && !this.busy && this.head === this.queue.length) {
      // Nothing ahead of it: straight to the terminal.
      this.busy = true;
      const number = ++this.handed;
      this.target.write(data, () => {
        this.busy = false;
        written?.();
        this.feeder.parsed(this, number);
        this.feeder.ready(this);
      });
      return;
    }
    this.queue.push({ data, written, stored });
    this.feeder.ready(this);
  }

  typed(): void {
    this.feeder.hold(this);
  }

  focused(has: boolean): void {
    this.feeder.focus(this, has);
  }

  detach(): void {
    this.queue = [];
    this.head = 0;
    this.offset = 0;
    this.feeder.remove(this);
  }

  get waiting(): boolean {
    return !this.busy && this.head < this.queue.length;
  }

  /** What it would hand over next is output drawn again. */
  get replaying(): boolean {
    return this.queue[this.head]?.stored === true;
  }
}

export class OutputFeeder {
  private readonly sinks: Sink[] = [];
  private next = 0; // round-robin position
  private feeding: Sink | null = null;
  private posted = false;
  private holder: Sink | null = null;
  private holdEnds = 0;
  private holdFrom = 0; // the holder's writes up to this one came before the keystroke
  private holdTimer = false;
  private focused: Sink | null = null;
  private focusedLast = false; // the last piece went to the focused sink
  private lastFed: Sink | null = null;

  constructor(private readonly clock: FeederClock) {}

  attach(target: WriteTarget): FeedSink {
    const sink = new Sink(target, this);
    this.sinks.push(sink);
    return sink;
  }

  /** A sink may have something to hand over. */
  ready(sink: Sink): void {
    if (sink.waiting) this.schedule();
  }

  hold(sink: Sink): void {
    this.holder = sink;
    this.holdEnds = this.clock.now() + TYPING_HOLD_MS;
    this.holdFrom = sink.handed;
  }

  focus(sink: Sink, has: boolean): void {
    if (has) this.focused = sink;
    else if (this.focused === sink) this.focused = null;
  }

  /** Write `number` of `sink` has been parsed. */
  parsed(sink: Sink, number: number): void {
    if (this.holder === sink && number > this.holdFrom) {
      this.holder = null;
      this.schedule();
    }
  }

  remove(sink: Sink): void {
    if (this.holder === sink) this.holder = null;
    if (this.focused === sink) this.focused = null;
    if (this.lastFed === sink) this.lastFed = null;
    const index = this.sinks.indexOf(sink);
    if (index < 0) return;
    this.sinks.splice(index, 1);
    if (this.next > index) this.next--;
    if (this.feeding === sink) {
      // Its terminal is gone with its piece; nobody will report it done.
      this.feeding = null;
      this.schedule();
    }
  }

  private schedule(): void {
    if (this.posted || this.feeding) return;
    this.posted = true;
    this.clock.post(() => {
      this.posted = false;
      this.turn();
    });
  }

  /** Hands one piece of the next waiting sink, round robin. */
  private turn(): void {
    if (this.feeding) return;
    if (this.holder && this.clock.now() >= this.holdEnds) this.holder = null;
    const held = this.holder;
    const focused = this.focused;
    const may = (sink: Sink) => sink.waiting && (!held || sink === held);
    const focusedTurn = () => {
      this.focusedLast = true;
      this.feed(focused as Sink, this.pieceMs(focused as Sink));
    };
    if (focused && may(focused) && !this.focusedLast) return focusedTurn();
    const count = this.sinks.length;
    // A backlog drawn again goes on until it is done, so panes come back one
    // after another rather than all at the end.
    const last = this.lastFed;
    const liveWaiting = this.sinks.some((sink) => may(sink) && !sink.replaying);
    if (!liveWaiting && last && last !== focused && may(last) && last.replaying) return this.feed(last, REPLAY_PIECE_MS);
    // Live output first: a backlog drawn again keeps nobody waiting.
    for (const replaying of [false, true]) {
      for (let step = 0; step < count; step++) {
        const index = (this.next + step) % count;
        const sink = this.sinks[index];
        if (sink === focused || !may(sink) || sink.replaying !== replaying) continue;
        this.next = (index + 1) % count;
        this.focusedLast = false;
        this.feed(sink, this.pieceMs(sink));
        return;
      }
    }
    if (focused && may(focused)) return focusedTurn();
    if (held && !this.holdTimer && this.sinks.some((sink) => sink.waiting)) {
      this.holdTimer = true;
      this.clock.later(this.holdEnds - this.clock.now(), () => {
        this.holdTimer = false;
        this.schedule();
      });
    }
  }

  private pieceMs(sink: Sink): number {
    // Backlogs drawn again wait for live output and wait nobody.
    const alone = !this.sinks.some((other) => other !== sink && other.waiting && !other.replaying);
    if (!alone) return PIECE_MS;
    return sink.replaying ? REPLAY_PIECE_MS : ALONE_PIECE_MS;
  }

  private feed(sink: Sink, pieceMs: number): void {
    this.lastFed = sink;
    const budget = Math.min(MAX_PIECE, Math.max(MIN_PIECE, Math.round(pieceMs / sink.msPerByte)));
    const { piece, callbacks } = takePiece(sink, budget);
    this.feeding = sink;
    sink.busy = true;
    const number = ++sink.handed;
    let started = 0;
    // An empty write ahead of the piece reports when the terminal starts on it,
    // so the time to the piece's own callback is its parse time alone.
    sink.target.write('', () => {
      started = this.clock.now();
    });
    sink.target.write(piece, () => {
      const elapsed = this.clock.now() - started;
      if (piece.length >= MEASURABLE) {
        sink.msPerByte = 0.7 * sink.msPerByte + (0.3 * Math.max(elapsed, 0.01)) / piece.length;
      }
      sink.busy = false;
      if (this.feeding === sink) this.feeding = null;
      for (const written of callbacks) written();
      this.parsed(sink, number);
      this.schedule();
    });
  }
}

/** Takes up to `budget` bytes from the front of the sink's queue as one write. */
function takePiece(sink: Sink, budget: number): { piece: Uint8Array | string; callbacks: Array<() => void> } {
  const callbacks: Array<() => void> = [];
  const parts: Uint8Array[] = [];
  let size = 0;
  const stored = sink.queue[sink.head]?.stored;
  while (sink.head < sink.queue.length && size < budget) {
    const entry = sink.queue[sink.head];
    if (entry.stored !== stored) break;
    if (typeof entry.data === 'string') {
      // Text (the exit notice) goes alone, after the bytes before it.
      if (size > 0) break;
      sink.head++;
      if (entry.written) callbacks.push(entry.written);
      compact(sink);
      return { piece: entry.data, callbacks };
    }
    const rest = entry.data.subarray(sink.offset);
    const take = Math.min(rest.length, budget - size);
    parts.push(rest.subarray(0, take));
    size += take;
    if (take === rest.length) {
      sink.head++;
      sink.offset = 0;
      if (entry.written) callbacks.push(entry.written);
    } else {
      sink.offset += take;
    }
  }
  compact(sink);
  return { piece: parts.length === 1 ? parts[0] : concat(parts, size), callbacks };
}

function compact(sink: Sink): void {
  if (sink.head > 256 && sink.head * 2 > sink.queue.length) {
    sink.queue = sink.queue.slice(sink.head);
    sink.head = 0;
  }
}

function concat(parts: Uint8Array[], size: number): Uint8Array {
  const out = new Uint8Array(size);
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

const channel = typeof MessageChannel === 'undefined' ? null : new MessageChannel();
const posted: Array<() => void> = [];
if (channel) {
  channel.port1.onmessage = () => posted.shift()?.();
}

/** The page's clock: a message task has no timer clamping, unlike a nested setTimeout. */
export const pageClock: FeederClock = {
  now: () => performance.now(),
  post(task) {
    if (!channel) {
      setTimeout(task, 0);
      return;
    }
    posted.push(task);
    channel.port2.postMessage(null);
  },
  later(ms, task) {
    setTimeout(task, ms);
  },
};

/** The page's one feeder. */
export const outputFeeder = new OutputFeeder(pageClock);
