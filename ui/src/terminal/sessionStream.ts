// Bytes between one session and its terminal: output from the bus into the
// terminal (through the page's feeder, with back-pressure on the session), and
// what the terminal sends back to the session.
//
// A terminal answers questions found in its output (device attributes, cursor
// position, colours, focus) by sending the answer as if typed. Stored output
// drawn again (a page that came back, a view mounted after its output came)
// was answered when it first arrived, or too long ago for an answer to mean
// anything: what the terminal sends while it parses stored output is dropped,
// except what a key press produces.
import type { IDisposable } from '@xterm/xterm';
import type { Ending, OutputBus } from '../bridge/outputBus';
import { WriteFlow, watermarksFor, type FlowActions } from './flowControl';
import type { FeedSink } from './outputFeeder';

// The cursor goes too: nothing more can be typed here. A session whose host
// stopped did not see its program exit.
const exitNotice = (ending: Ending) =>
  `\r\n\x1b[90m[${ending.reason === undefined ? 'process exited' : 'session ended'}]\x1b[0m\r\n\x1b[?25l`;
const encoder = new TextEncoder();
/** How often watchers of the byte count hear of output at most. */
export const CHANGE_EVERY_MS = 500;

/** The part of a terminal whose sending the stream passes on. */
export interface SendingTerminal {
  onData(listener: (text: string) => void): IDisposable;
  /** Some mouse reports arrive as a binary string: one character per byte. */
  onBinary(listener: (text: string) => void): IDisposable;
}

export interface SessionLink extends FlowActions {
  send(bytes: Uint8Array): void;
}

export interface StreamOptions {
  /** Lines the terminal keeps, screen included: stored output beyond them is not drawn again. */
  keepLines?: number;
  /** Of long stored output, only what the last screen needs (see `skipped`). */
  screenFirst?: boolean;
  /** Rows the terminal shows. */
  rows?: number;
  /**
   * Sends nothing to the session (no answers, keys or pauses) until
   * `promote`: a terminal drawn out of sight, to take another's place.
   */
  hidden?: boolean;
}

export class SessionStream {
  /** Bytes received since the view was created, replayed backlog included. */
  byteCount = 0;
  exited = false;
  /** Stored output left out for a screen drawn first. */
  skipped = 0;

  private readonly flow: WriteFlow;
  private readonly cleanups: Array<() => void> = [];
  private storedPending = 0; // stored writes handed over and not parsed yet
  private keyPress = false;
  private live: boolean;
  private unparsed = 0; // writes handed over and not parsed yet
  private readonly settleListeners = new Set<() => void>();
  private readonly watchers = new Set<() => void>();
  private changeTimer: ReturnType<typeof setTimeout> | undefined;

  constructor(
    id: string,
    terminal: SendingTerminal,
    private readonly sink: FeedSink,
    bus: OutputBus,
    private readonly link: SessionLink,
    { keepLines, screenFirst = false, rows, hidden = false }: StreamOptions = {},
  ) {
    this.live = !hidden;
    this.flow = new WriteFlow(link, () => watermarksFor(sink.msPerByte));
    const input = terminal.onData((text) => {
      if (!this.passes()) return;
      this.sink.typed();
      this.link.send(encoder.encode(text));
    });
    const binary = terminal.onBinary((text) => {
      if (this.passes()) this.link.send(Uint8Array.from(text, (c) => c.charCodeAt(0) & 0xff));
    });
    const unsubscribe = bus.subscribe(
      id,
      (chunk, stored) => this.output(chunk, stored),
      (ending) => {
        this.exited = true;
        this.handOver(exitNotice(ending));
        this.changed();
      },
      {
        lines: keepLines,
        rows,
        ...(screenFirst && {
          screenFirst: (skipped: number) => {
            this.skipped = skipped;
            this.byteCount += skipped;
          },
        }),
      },
    );
    this.cleanups.push(
      () => clearTimeout(this.changeTimer),
      () => input.dispose(),
      () => binary.dispose(),
      unsubscribe,
      () => this.sink.detach(),
      () => this.flow.release(),
    );
  }

  /**
   * Calls `watcher` after output or the exit, at most once per
   * CHANGE_EVERY_MS and never while nothing comes; answers the way to stop.
   */
  watch(watcher: () => void): () => void {
    this.watchers.add(watcher);
    return () => this.watchers.delete(watcher);
  }

  /** Stored output is being parsed: what it asks of the window was done when it first came. */
  get drawingStored(): boolean {
    return this.storedPending > 0;
  }

  /** Nothing handed to the terminal is still waiting to be parsed. */
  get settled(): boolean {
    return this.unparsed === 0;
  }

  /** Calls `listener` whenever the terminal has parsed all it was given; answers the way to stop. */
  onSettled(listener: () => void): () => void {
    this.settleListeners.add(listener);
    return () => this.settleListeners.delete(listener);
  }

  /** From now on the terminal's answers, keys and back-pressure reach the session. */
  promote(): void {
    this.live = true;
  }

  /** A key press is being handled: what the terminal sends for it is the user's. */
  keyPressed(): void {
    this.keyPress = true;
    // The terminal sends a key's bytes while handling its event, before this runs.
    queueMicrotask(() => (this.keyPress = false));
  }

  /** Bytes typed outside the terminal's own handling (a remapped key). */
  typed(bytes: Uint8Array): void {
    if (!this.live) return;
    this.sink.typed();
    this.link.send(bytes);
  }

  dispose(): void {
    for (const cleanup of this.cleanups.splice(0).reverse()) cleanup();
  }

  private passes(): boolean {
    return this.live && (this.storedPending === 0 || this.keyPress);
  }

  private changed(): void {
    this.changeTimer ??= setTimeout(() => {
      this.changeTimer = undefined;
      for (const watcher of [...this.watchers]) watcher();
    }, CHANGE_EVERY_MS);
  }

  private output(chunk: Uint8Array, stored: boolean): void {
    const length = chunk.length;
    this.byteCount += length;
    this.changed();
    // Only a live terminal holds its session back.
    const counted = this.live;
    if (counted) this.flow.queued(length);
    if (stored) this.storedPending++;
    this.handOver(
      chunk,
      () => {
        if (stored) this.storedPending--;
        if (counted) this.flow.written(length);
      },
      stored,
    );
  }

  private handOver(data: Uint8Array | string, written?: () => void, stored = false): void {
    this.unparsed++;
    this.sink.push(
      data,
      () => {
        written?.();
        if (--this.unparsed === 0) for (const listener of [...this.settleListeners]) listener();
      },
      stored,
    );
  }
}
