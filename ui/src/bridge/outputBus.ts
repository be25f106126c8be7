// Receives every terminal output chunk and exit notice from the backend and
// keeps a bounded backlog per session, so a view created later (or rebuilt
// after a workspace switch) can replay what it missed. Watchers hear about
// every session, whether a view shows it or not.
import { base64ToBytes, listen } from './bridge';

export type ChunkHandler = (chunk: Uint8Array) => void;
export type ExitHandler = () => void;

/** Told about every session's output and exit, with or without a view. */
export interface BusWatcher {
  chunk(id: string, length: number): void;
  /** `reason` says why, when the program did not end it (its host stopped). */
  exit(id: string, reason?: string): void;
  /** The session was forgotten (killed). */
  clear(id: string): void;
}

/** Newest bytes kept per session: far more than any scrollback can show. */
export const BACKLOG_LIMIT = 16 * 1024 * 1024;

class Backlog {
  private chunks: Uint8Array[] = [];
  /** The session's byte count at the end of each chunk, when the backend said. */
  private ends: Array<number | undefined> = [];
  private head = 0; // index of the oldest chunk still kept
  private bytes = 0;

  constructor(private readonly limit: number) {}

  push(chunk: Uint8Array, end?: number): void {
    this.chunks.push(chunk);
    this.ends.push(end);
    this.bytes += chunk.length;
    // Drop the oldest chunks while the rest still exceeds the bound; the
    // newest chunk always stays.
    while (this.bytes > this.limit && this.chunks.length - this.head > 1) {
      this.bytes -= this.chunks[this.head].length;
      this.head++;
    }
    if (this.head > 1024 && this.head * 2 > this.chunks.length) {
      this.chunks = this.chunks.slice(this.head);
      this.ends = this.ends.slice(this.head);
      this.head = 0;
    }
  }

  forEach(handler: ChunkHandler): void {
    for (let i = this.head; i < this.chunks.length; i++) handler(this.chunks[i]);
  }

  /** The chunks that end after byte count `end`, in order. */
  after(end: number): Array<[Uint8Array, number]> {
    const out: Array<[Uint8Array, number]> = [];
    for (let i = this.head; i < this.chunks.length; i++) {
      const chunkEnd = this.ends[i];
      if (chunkEnd !== undefined && chunkEnd > end) out.push([this.chunks[i], chunkEnd]);
    }
    return out;
  }

  get size(): number {
    return this.bytes;
  }
}

type Listen = typeof listen;

export class OutputBus {
  private readonly backlogs = new Map<string, Backlog>();
  /** Per adopted session, the byte count its replay ended at: output up to there is in it. */
  private readonly replayed = new Map<string, number>();
  private readonly exited = new Set<string>();
  private readonly dataHandlers = new Map<string, Set<ChunkHandler>>();
  private readonly exitHandlers = new Map<string, Set<ExitHandler>>();
  private readonly watchers = new Set<BusWatcher>();
  private started = false;
  private starting: Promise<void> | null = null;

  constructor(
    private readonly subscribeEvent: Listen = listen,
    private readonly limit = BACKLOG_LIMIT,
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
          const { id, reason } = payload as { id: string; reason?: unknown };
          this.exit(id, typeof reason === 'string' ? reason : undefined);
        });
        this.started = true;
      })();
    }
    return this.starting;
  }

  /** Replays the backlog (and a past exit), then keeps the handlers informed. */
  subscribe(id: string, onChunk: ChunkHandler, onExit: ExitHandler): () => void {
    this.backlogs.get(id)?.forEach(onChunk);
    if (this.exited.has(id)) onExit();
    const data = handlerSet(this.dataHandlers, id);
    const exits = handlerSet(this.exitHandlers, id);
    // Wrapped so that subscribing the same function twice still removes exactly one.
    const chunkEntry: ChunkHandler = (chunk) => onChunk(chunk);
    const exitEntry: ExitHandler = () => onExit();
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
    this.replayed.delete(id);
    this.exited.delete(id);
    this.dataHandlers.delete(id);
    this.exitHandlers.delete(id);
    for (const watcher of [...this.watchers]) watcher.clear(id);
  }

  /**
   * Takes over a session that outlived the page (a reload, a new window):
   * `replay` is its latest output as the backend kept it, up to byte count
   * `end`. Chunks up to there, whenever they come, are in it and dropped;
   * chunks beyond it that came while the replay was on its way are kept.
   */
  adopt(id: string, replay: Uint8Array, exited: boolean, end?: number): void {
    const before = this.backlogs.get(id);
    const backlog = new Backlog(this.limit);
    if (replay.length > 0) backlog.push(replay, end);
    if (end !== undefined) {
      for (const [chunk, chunkEnd] of before?.after(end) ?? []) backlog.push(chunk, chunkEnd);
      this.replayed.set(id, end);
    }
    this.backlogs.set(id, backlog);
    if (exited) this.exit(id);
  }

  hasExited(id: string): boolean {
    return this.exited.has(id);
  }

  /** Watches every session; returns the way to stop. */
  watch(watcher: BusWatcher): () => void {
    this.watchers.add(watcher);
    return () => this.watchers.delete(watcher);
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
    backlog.push(chunk, end);
    const handlers = this.dataHandlers.get(id);
    if (handlers) for (const handler of [...handlers]) handler(chunk);
    for (const watcher of [...this.watchers]) watcher.chunk(id, chunk.length);
  }

  private exit(id: string, reason?: string): void {
    // A replay and the exit event may both report the same end.
    if (this.exited.has(id)) return;
    this.exited.add(id);
    for (const watcher of [...this.watchers]) watcher.exit(id, reason);
    const handlers = this.exitHandlers.get(id);
    if (handlers) for (const handler of [...handlers]) handler();
  }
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
