// Receives every terminal output chunk and exit notice from the backend and
// keeps a bounded backlog per session, so a view created later (or rebuilt
// after a workspace switch) can replay what it missed. Watchers hear about
// every session, whether a view shows it or not.
import { base64ToBytes, listen } from './bridge';
import { modesAfter, screenCut } from './screenCut';
import { lastTextLine } from './terminalText';

/**
 * How a session's program ended, when the backend knows: its exit code, or
 * the signal that ended it; or why the session ended when its program did not
 * end it (its session host stopped).
 */
export interface Ending {
  code?: number;
  signal?: number;
  reason?: string;
}

/**
 * `stored` is true for output drawn again from the backlog that a view (of
 * this page or of the one before it) has already drawn, or that came too long
 * ago for its program to still wait on an answer from the terminal.
 */
export type ChunkHandler = (chunk: Uint8Array, stored: boolean) => void;
export type ExitHandler = (ending: Ending) => void;

/** What of the stored output a new view is given. */
export interface ReplayView {
  /** Lines the view keeps, screen included: stored output before them would scroll out of it. */
  lines?: number;
  /**
   * Only what the last screen needs of long stored output, for a view that
   * draws its history later; told how many bytes it was spared.
   */
  screenFirst?: (skipped: number) => void;
  /** Rows the view shows: how much of the end a screen drawn first keeps. */
  rows?: number;
}

/**
 * Output older than an adopted replay, as the backend answers for it: the
 * bytes between byte counts `start` and `end` of the session's output.
 */
export interface OlderOutput {
  bytes: Uint8Array;
  start: number;
  end: number;
}

/** The ending an exit notice or a replay describes. */
export function endingOf(payload: { code?: unknown; signal?: unknown; reason?: unknown }): Ending {
  if (typeof payload.reason === 'string') return { reason: payload.reason };
  if (typeof payload.signal === 'number') return { signal: payload.signal };
  if (typeof payload.code === 'number') return { code: payload.code };
  return {};
}

/** Told about every session's output and exit, with or without a view. */
export interface BusWatcher {
  chunk(id: string, length: number): void;
  exit(id: string, ending: Ending): void;
  /** The session was forgotten (killed). */
  clear(id: string): void;
}

/** Newest bytes kept per session: far more than any scrollback can show. */
export const BACKLOG_LIMIT = 16 * 1024 * 1024;

/**
 * Output no view has drawn yet, younger than this, may hold a question its
 * program is still waiting on (a shell asking for device attributes as it
 * starts, before its pane is on screen): its first view answers it.
 */
export const AWAITED_ANSWER_MS = 1000;

interface Kept {
  bytes: Uint8Array;
  /** When it arrived while no view drew it; null once one has. */
  undrawnSince: number | null;
  /** The session's byte count at its end, when the backend said. */
  end?: number;
}

class Backlog {
  private chunks: Kept[] = [];
  private head = 0; // index of the oldest chunk still kept
  private bytes = 0;

  constructor(private readonly limit: number) {}

  push(chunk: Kept): void {
    this.chunks.push(chunk);
    this.bytes += chunk.bytes.length;
    // Drop the oldest chunks while the rest still exceeds the bound; the
    // newest chunk always stays.
    while (this.bytes > this.limit && this.chunks.length - this.head > 1) {
      this.bytes -= this.chunks[this.head].bytes.length;
      this.head++;
    }
    if (this.head > 1024 && this.head * 2 > this.chunks.length) {
      this.chunks = this.chunks.slice(this.head);
      this.head = 0;
    }
  }

  /**
   * Hands the chunks over, saying whether each is stored, and marks them all
   * drawn. With `lines`, stored output before the last `lines` lines is left
   * out: it would have scrolled out of a terminal that keeps that many.
   */
  replay(handler: ChunkHandler, now: number, { lines = Infinity, screenFirst, rows }: ReplayView = {}): void {
    const stored = (chunk: Kept) => chunk.undrawnSince === null || now - chunk.undrawnSince > AWAITED_ANSWER_MS;
    if (screenFirst) {
      // The stored output before the first chunk a program may wait on, cut
      // as one; the rest goes whole.
      let end = this.head;
      while (end < this.chunks.length && stored(this.chunks[end])) end++;
      const storedBytes = joined(this.chunks.slice(this.head, end).map((chunk) => chunk.bytes));
      const cut = screenCut(storedBytes, rows);
      if (cut) {
        const kept = storedBytes.subarray(cut.from);
        for (let i = this.head; i < end; i++) this.chunks[i].undrawnSince = null;
        screenFirst(cut.from);
        handler(joined([cut.prelude, kept]), true);
        this.handOver(handler, end, 0, stored);
        return;
      }
      screenFirst(0);
    }
    let [from, offset] = [this.head, 0];
    let seen = 0;
    for (let i = this.chunks.length - 1; i >= this.head && seen < lines && lines !== Infinity; i--) {
      const bytes = this.chunks[i].bytes;
      let at = bytes.length;
      while (seen < lines && at > 0 && (at = bytes.lastIndexOf(0x0a, at - 1)) >= 0) seen++;
      // From after the line feed that ends the line before them; output a
      // program may still wait on an answer to is never left out.
      if (seen === lines && stored(this.chunks[i])) [from, offset] = at + 1 < bytes.length ? [i, at + 1] : [i + 1, 0];
    }
    if (from > this.head || offset > 0) {
      // What is left out may have set modes (the alternate screen a program
      // draws in, its keys, colours): they are set again first.
      const before = this.chunks.slice(this.head, from).map((chunk) => chunk.bytes);
      if (offset > 0) before.push(this.chunks[from].bytes.subarray(0, offset));
      const modes = modesAfter(joined(before));
      if (modes.length > 0) handler(modes, true);
    }
    this.handOver(handler, from, offset, stored);
  }

  private handOver(handler: ChunkHandler, from: number, offset: number, stored: (chunk: Kept) => boolean): void {
    for (let i = from; i < this.chunks.length; i++) {
      const chunk = this.chunks[i];
      const isStored = stored(chunk);
      chunk.undrawnSince = null;
      handler(i === from && offset > 0 ? chunk.bytes.subarray(offset) : chunk.bytes, isStored);
    }
  }

  /** Puts `bytes` before everything kept, as far as the bound allows: output older than all of it. */
  prepend(bytes: Uint8Array, end: number): void {
    const room = this.limit - this.bytes;
    if (room <= 0 || bytes.length === 0) return;
    const kept = bytes.length > room ? bytes.subarray(bytes.length - room) : bytes;
    this.chunks.splice(this.head, 0, { bytes: kept, undrawnSince: null, end });
    this.bytes += kept.length;
  }

  /** About the last `bytes` bytes (whole chunks), oldest first. */
  tail(bytes: number): Uint8Array[] {
    const out: Uint8Array[] = [];
    let kept = 0;
    for (let i = this.chunks.length - 1; i >= this.head && kept < bytes; i--) {
      out.unshift(this.chunks[i].bytes);
      kept += this.chunks[i].bytes.length;
    }
    return out;
  }

  /** The chunks that end after byte count `end`, in order. */
  after(end: number): Kept[] {
    return this.chunks.slice(this.head).filter((chunk) => chunk.end !== undefined && chunk.end > end);
  }

  get size(): number {
    return this.bytes;
  }
}

type Listen = typeof listen;

export class OutputBus {
  private readonly backlogs = new Map<string, Backlog>();
  private readonly exited = new Map<string, Ending>();
  /** Per adopted session, the byte count its replay ended at: output up to there is in it. */
  private readonly replayed = new Map<string, number>();
  /** Per adopted session whose replay left out older output: where the replay started, and how to get what came before. */
  private readonly older = new Map<string, Older>();
  private readonly dataHandlers = new Map<string, Set<ChunkHandler>>();
  private readonly exitHandlers = new Map<string, Set<ExitHandler>>();
  private readonly watchers = new Set<BusWatcher>();
  private started = false;
  private starting: Promise<void> | null = null;

  constructor(
    private readonly subscribeEvent: Listen = listen,
    private readonly limit = BACKLOG_LIMIT,
    private readonly now: () => number = Date.now,
  ) {}

  /** Resolves once both terminal events are listened to; safe to call repeatedly. */
  start(): Promise<void> {
    if (this.started) return Promise.resolve();
    if (!this.starting) {
      this.starting = (async () => {
        await this.subscribeEvent('pty:data', (payload) => {
          const { id, dataB64, end } = payload as { id: string; dataB64: string; end?: unknown };
          this.receive(id, base64ToBytes(dataB64), typeof end === 'number' ? end : undefined);
        });
        await this.subscribeEvent('pty:exit', (payload) => {
          const notice = payload as { id: string; code?: unknown; signal?: unknown; reason?: unknown };
          this.exit(notice.id, endingOf(notice));
        });
        // Output a machine no longer kept when its connection came back:
        // the terminal says so where the bytes are missing.
        await this.subscribeEvent('pty:gap', (payload) => {
          const { id, lostBytes } = payload as { id: string; lostBytes?: unknown };
          this.receive(id, gapNotice(typeof lostBytes === 'number' ? lostBytes : 0));
        });
        // Keys typed while it was out of reach that the machine did not send
        // (too late, or too many): said where they would have gone.
        await this.subscribeEvent('pty:unsent', (payload) => {
          this.receive((payload as { id: string }).id, dimLine('keys typed while reconnecting were not sent'));
        });
        this.started = true;
      })();
    }
    return this.starting;
  }

  /** Replays the backlog (as much of it as `view` asks for, and a past exit), then keeps the handlers informed. */
  subscribe(id: string, onChunk: ChunkHandler, onExit: ExitHandler, view: ReplayView = {}): () => void {
    const backlog = this.backlogs.get(id);
    // Output older than the replay, still to come, is left out too.
    const missing = this.older.get(id)?.upTo ?? 0;
    const screenFirst = view.screenFirst && ((skipped: number) => view.screenFirst?.(skipped + missing));
    if (backlog) backlog.replay(onChunk, this.now(), { ...view, screenFirst });
    else screenFirst?.(0);
    const ending = this.exited.get(id);
    if (ending) onExit(ending);
    const data = handlerSet(this.dataHandlers, id);
    const exits = handlerSet(this.exitHandlers, id);
    // Wrapped so that subscribing the same function twice still removes exactly one.
    const chunkEntry: ChunkHandler = (chunk, stored) => onChunk(chunk, stored);
    const exitEntry: ExitHandler = (ending) => onExit(ending);
    data.add(chunkEntry);
    exits.add(exitEntry);
    return () => {
      data.delete(chunkEntry);
      exits.delete(exitEntry);
    };
  }

  /** Forgets a killed session entirely. */
  clear(id: string): void {
    this.backlogs.delete(id);
    this.exited.delete(id);
    this.replayed.delete(id);
    this.older.delete(id);
    this.dataHandlers.delete(id);
    this.exitHandlers.delete(id);
    for (const watcher of [...this.watchers]) watcher.clear(id);
  }

  /**
   * Takes over a session that outlived the page (a reload, a new window):
   * `replay` is its latest output as the backend kept it, up to byte count
   * `end`. Chunks up to there, whenever they come, are in it and dropped;
   * chunks beyond it that came while the replay was on its way are kept. The
   * page or window before this one drew the replay. A replay of the newest
   * output only comes with `older`, which asks for what came before it once a
   * view wants the whole (see `whenWhole`).
   */
  adopt(id: string, replay: Uint8Array, ending: Ending | null, end?: number, older?: () => Promise<OlderOutput>): void {
    const before = this.backlogs.get(id);
    const backlog = new Backlog(this.limit);
    if (replay.length > 0) backlog.push({ bytes: replay, undrawnSince: null, end });
    this.older.delete(id);
    if (end !== undefined) {
      for (const chunk of before?.after(end) ?? []) backlog.push(chunk);
      this.replayed.set(id, end);
      if (older && end > replay.length) this.older.set(id, { upTo: end - replay.length, load: older, waiting: new Set() });
    }
    this.backlogs.set(id, backlog);
    if (ending) this.exit(id, ending);
  }

  /**
   * Calls `ready` once the session's backlog holds its output from before its
   * replay (asked for now, if nobody has yet), at once when nothing older is
   * missing; answers the way to stop waiting. When the backend cannot answer,
   * the backlog stays as it is.
   */
  whenWhole(id: string, ready: () => void): () => void {
    const older = this.older.get(id);
    if (!older) {
      ready();
      return () => {};
    }
    const entry = () => ready();
    older.waiting.add(entry);
    if (!older.asked) {
      older.asked = true;
      const settle = (part: OlderOutput | null) => {
        // Cleared, or adopted again, meanwhile.
        if (this.older.get(id) !== older) return;
        this.older.delete(id);
        if (part) this.backlogs.get(id)?.prepend(olderUpTo(part, older.upTo), older.upTo);
        for (const waiting of [...older.waiting]) waiting();
      };
      older.load().then(settle, () => settle(null));
    }
    return () => older.waiting.delete(entry);
  }

  /** How the session ended; undefined while it runs. */
  endingOf(id: string): Ending | undefined {
    return this.exited.get(id);
  }

  /** Watches every session; returns the way to stop. */
  watch(watcher: BusWatcher): () => void {
    this.watchers.add(watcher);
    return () => this.watchers.delete(watcher);
  }

  /** The last line with text that the session printed (looked for in its latest few kilobytes). */
  lastLine(id: string): string {
    return lastTextLine(this.backlogs.get(id)?.tail(4096) ?? []);
  }

  /** Bytes currently kept for a session. */
  backlogSize(id: string): number {
    return this.backlogs.get(id)?.size ?? 0;
  }

  private receive(id: string, chunk: Uint8Array, end?: number): void {
    const replayEnd = this.replayed.get(id);
    if (end !== undefined && replayEnd !== undefined && end <= replayEnd) return;
    let backlog = this.backlogs.get(id);
    if (!backlog) {
      backlog = new Backlog(this.limit);
      this.backlogs.set(id, backlog);
    }
    const handlers = this.dataHandlers.get(id);
    const drawn = handlers !== undefined && handlers.size > 0;
    backlog.push({ bytes: chunk, undrawnSince: drawn ? null : this.now(), end });
    if (handlers) for (const handler of [...handlers]) handler(chunk, false);
    for (const watcher of [...this.watchers]) watcher.chunk(id, chunk.length);
  }

  private exit(id: string, ending: Ending): void {
    // A replay and the exit event may both report the same end.
    if (this.exited.has(id)) return;
    this.exited.set(id, ending);
    for (const watcher of [...this.watchers]) watcher.exit(id, ending);
    const handlers = this.exitHandlers.get(id);
    if (handlers) for (const handler of [...handlers]) handler(ending);
  }
}

interface Older {
  /** The byte count the replay started at. */
  upTo: number;
  load: () => Promise<OlderOutput>;
  asked?: boolean;
  waiting: Set<() => void>;
}

/**
 * The bytes of `part` that come before byte count `upTo`, where the replay
 * starts: a backend that answered beyond it repeats the replay's own bytes,
 * one that answered short of it lost the bytes between, which the terminal
 * says.
 */
function olderUpTo(part: OlderOutput, upTo: number): Uint8Array {
  if (part.end >= upTo) return part.bytes.subarray(0, Math.max(0, upTo - part.start));
  return joined([part.bytes, gapNotice(upTo - part.end)]);
}

/** A line of its own, dim and in brackets, that Nolvi writes into a terminal. */
const dimLine = (text: string) => new TextEncoder().encode(`\r\n\x1b[0;2m[${text}]\x1b[0m\r\n`);

/** The line a terminal shows where a reconnection lost output. */
export function gapNotice(lostBytes: number): Uint8Array {
  const size = lostBytes >= 1 << 20 ? `${(lostBytes / (1 << 20)).toFixed(1)} MiB` : `${Math.ceil(lostBytes / 1024)} KiB`;
  return dimLine(`${size} of output lost while reconnecting`);
}

/** The parts as one array; a single part as it is. */
function joined(parts: readonly Uint8Array[]): Uint8Array {
  if (parts.length === 1) return parts[0];
  const out = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

function handlerSet<H>(map: Map<string, Set<H>>, id: string): Set<H> {
  let set = map.get(id);
  if (!set) {
    set = new Set();
    map.set(id, set);
  }
  return set;
}

/** The page's one bus. */
export const outputBus = new OutputBus();
