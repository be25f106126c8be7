import { ALONE_PIECE_MS, MAX_PIECE, MIN_PIECE, OutputFeeder, PIECE_MS, TYPING_HOLD_MS, type FeederClock, type WriteTarget } from './outputFeeder';

/** A terminal that parses when told to, at a set cost per byte of the manual clock. */
class FakeTerminal implements WriteTarget {
  pending: Array<{ data: Uint8Array | string; callback?: () => void }> = [];
  private readonly decoder = new TextDecoder();
  received = '';

  constructor(
    private readonly clock: ManualClock,
    readonly msPerByte = 0,
  ) {}

  write(data: Uint8Array | string, callback?: () => void): void {
    this.pending.push({ data, callback });
  }

  /** Parses everything handed over so far, as xterm.js does in one slice. */
  parse(): void {
    for (const { data, callback } of this.pending.splice(0)) {
      this.clock.time += data.length * this.msPerByte;
      this.received += typeof data === 'string' ? data : this.decoder.decode(data, { stream: true });
      callback?.();
    }
  }

  get inFlight(): number {
    return this.pending.reduce((n, p) => n + p.data.length, 0);
  }
}

class ManualClock implements FeederClock {
  time = 0;
  tasks: Array<() => void> = [];
  now = () => this.time;
  timers: Array<{ due: number; task: () => void }> = [];
  post(task: () => void): void {
    this.tasks.push(task);
  }
  later(ms: number, task: () => void): void {
    this.timers.push({ due: this.time + ms, task });
  }
  runTasks(): void {
    for (const task of this.tasks.splice(0)) task();
  }
  advance(ms: number): void {
    this.time += ms;
    const due = this.timers.filter((t) => t.due <= this.time);
    this.timers = this.timers.filter((t) => t.due > this.time);
    for (const { task } of due) task();
  }
}

const text = (n: number, ch = 'y') => new TextEncoder().encode(ch.repeat(n));

function setup(...costs: number[]) {
  const clock = new ManualClock();
  const feeder = new OutputFeeder(clock);
  const terms = costs.map((cost) => new FakeTerminal(clock, cost));
  const sinks = terms.map((t) => feeder.attach(t));
  /** Runs posted turns and terminal slices until nothing moves. */
  const settle = () => {
    for (let i = 0; i < 10000 && (clock.tasks.length || terms.some((t) => t.pending.length)); i++) {
      clock.runTasks();
      for (const t of terms) t.parse();
    }
  };
  return { clock, feeder, terms, sinks, settle };
}

describe('OutputFeeder', () => {
  it('hands output to an idle terminal at once, without waiting for a turn', () => {
    const { terms, sinks, clock } = setup(0);
    sinks[0].push(text(3, 'a'));
    expect(terms[0].inFlight).toBe(3);
    expect(clock.tasks).toHaveLength(0);
  });

  it('keeps order and fires every callback once, across split pieces and text', () => {
    const { terms, sinks, settle } = setup(0);
    const done: string[] = [];
    const chunks = ['a'.repeat(5000), 'b'.repeat(70000), 'c', 'd'.repeat(300000)];
    chunks.forEach((c, i) => sinks[0].push(new TextEncoder().encode(c), () => done.push(`chunk${i}`)));
    sinks[0].push('<exit>', () => done.push('exit'));
    settle();
    expect(terms[0].received === chunks.join('') + '<exit>').toBe(true);
    expect(done).toEqual(['chunk0', 'chunk1', 'chunk2', 'chunk3', 'exit']);
  });

  it('keeps a split UTF-8 sequence intact in order', () => {
    const { terms, sinks, settle } = setup(0);
    const bytes = new TextEncoder().encode('é'.repeat(40000));
    sinks[0].push(bytes.subarray(0, 1));
    sinks[0].push(bytes.subarray(1));
    settle();
    expect(terms[0].received === 'é'.repeat(40000)).toBe(true);
  });

  it('hands a stored backlog over in pieces, after the live output of other terminals', () => {
    const { clock, terms, sinks, settle } = setup(0.001, 0.001);
    sinks[0].push(text(MAX_PIECE * 2, 's'), undefined, true);
    expect(terms[0].inFlight).toBe(0);
    sinks[1].push(text(10)); // straight in
    sinks[1].push(text(8192, 'l'));
    terms[1].parse();
    const order: string[] = [];
    for (let i = 0; i < 3; i++) {
      clock.runTasks();
      const busy = terms.findIndex((t) => t.inFlight > 0);
      expect(terms[busy].inFlight).toBeLessThan(MAX_PIECE);
      order.push(busy === 0 ? 'stored' : 'live');
      for (const t of terms) t.parse();
    }
    expect(order).toEqual(['live', 'stored', 'stored']);
    settle();
    expect(terms[0].received === 's'.repeat(MAX_PIECE * 2)).toBe(true);
  });

  // A reattached pane's first screen is drawn at once; a longer backlog waits
  // its turn. A new terminal parses about a kilobyte a millisecond until measured.
  it.each([
    ['a few bytes', 100, true],
    ["a screen's worth", 40_000, true],
    ['more than one busy terminal takes at a time', ALONE_PIECE_MS * 1024 + 1, false],
  ])('hands stored output of %s to an idle terminal at once: %s', (_what, length, atOnce) => {
    const { terms, sinks } = setup(0.001);
    sinks[0].push(text(length, 's'), undefined, true);
    expect(terms[0].inFlight).toBe(atOnce ? length : 0);
  });

  it('draws stored backlogs one after another, each to its end', () => {
    const { clock, terms, sinks } = setup(0.001, 0.001);
    for (const sink of sinks) sink.push(text(MAX_PIECE, 's'), undefined, true);
    const order: number[] = [];
    for (let i = 0; i < 20 && terms.some((t) => t.received.length < MAX_PIECE); i++) {
      clock.runTasks();
      order.push(terms.findIndex((t) => t.inFlight > 0));
      for (const t of terms) t.parse();
    }
    const switches = order.filter((at, i) => i > 0 && at !== order[i - 1]).length;
    expect(switches).toBe(1);
  });

  it('has at most one queued piece in any terminal at a time, taking turns', () => {
    const { clock, terms, sinks } = setup(0.001, 0.001, 0.001);
    for (const sink of sinks) {
      sink.push(text(10)); // goes straight in
      for (let i = 0; i < 20; i++) sink.push(text(8192));
    }
    for (const t of terms) t.parse();
    const order: number[] = [];
    for (let i = 0; i < 9; i++) {
      clock.runTasks();
      const busy = terms.map((t) => t.inFlight > 0);
      expect(busy.filter(Boolean)).toHaveLength(1);
      order.push(busy.indexOf(true));
      for (const t of terms) t.parse();
    }
    expect(order).toEqual([0, 1, 2, 0, 1, 2, 0, 1, 2]);
  });

  it('feeds the terminal with the keyboard every other turn while others flood', () => {
    const { clock, terms, sinks } = setup(0.001, 0.001, 0.001);
    for (const sink of sinks) {
      sink.push(text(10)); // goes straight in
      for (let i = 0; i < 20; i++) sink.push(text(8192));
    }
    sinks[2].focused(true);
    for (const t of terms) t.parse();
    const order: number[] = [];
    for (let i = 0; i < 8; i++) {
      clock.runTasks();
      order.push(terms.findIndex((t) => t.inFlight > 0));
      for (const t of terms) t.parse();
    }
    expect(order).toEqual([2, 0, 2, 1, 2, 0, 2, 1]);
    sinks[2].focused(false);
    for (let i = 0; i < 3; i++) {
      clock.runTasks();
      order.push(terms.findIndex((t) => t.inFlight > 0));
      for (const t of terms) t.parse();
    }
    expect(order.slice(8)).toEqual([2, 0, 1]);
  });

  it('lets an idle terminal through while another is being fed', () => {
    const { clock, terms, sinks } = setup(0.001, 0.001);
    sinks[0].push(text(10));
    sinks[0].push(text(1 << 20));
    terms[0].parse();
    clock.runTasks();
    expect(terms[0].inFlight).toBeGreaterThan(0);
    sinks[1].push(text(1, 'q'));
    expect(terms[1].inFlight).toBe(1);
  });

  it.each([
    ['a slow terminal gets pieces of about one slice', 0.002, 2, PIECE_MS / 0.002],
    ['one busy terminal alone gets larger pieces', 0.002, 1, ALONE_PIECE_MS / 0.002],
    ['a fast terminal gets large pieces, up to the cap', 0.00001, 2, MAX_PIECE],
    ['a very slow terminal still gets a minimum piece', 1, 2, MIN_PIECE],
  ])('%s', (_, cost, busy, expected) => {
    const { clock, terms, sinks } = setup(...Array<number>(busy).fill(cost));
    for (const sink of sinks) {
      sink.push(text(10));
      sink.push(text(8 << 20));
    }
    for (const t of terms) t.parse();
    const sizes: number[] = [];
    for (let i = 0; i < 24; i++) {
      clock.runTasks();
      sizes.push(terms[0].inFlight || terms.at(-1)!.inFlight);
      for (const t of terms) t.parse();
    }
    expect(sizes.at(-1)).toBeGreaterThan(expected * 0.9);
    expect(sizes.at(-1)).toBeLessThan(expected * 1.1);
  });

  describe('typing', () => {
    /** Terminal 0 floods; the user types into terminal 1, which is quiet. */
    function typedIntoQuiet() {
      const env = setup(0, 0);
      env.sinks[0].push(text(10));
      env.sinks[0].push(text(1 << 20));
      env.terms[0].parse();
      env.clock.runTasks(); // a piece of the flood is in its terminal
      env.sinks[1].typed();
      env.terms[0].parse(); // that piece ends; the next must wait for the echo
      env.clock.runTasks();
      return env;
    }

    it('holds back other terminals until the echo has been parsed', () => {
      const { clock, terms, sinks } = typedIntoQuiet();
      expect(terms[0].inFlight).toBe(0);
      sinks[1].push(text(1, 'q'));
      terms[1].parse();
      clock.runTasks();
      expect(terms[0].inFlight).toBeGreaterThan(0);
    });

    it('holds back no longer than the hold, when no echo comes', () => {
      const { clock, terms } = typedIntoQuiet();
      clock.advance(TYPING_HOLD_MS - 1);
      clock.runTasks();
      expect(terms[0].inFlight).toBe(0);
      clock.advance(1);
      clock.runTasks();
      expect(terms[0].inFlight).toBeGreaterThan(0);
    });

    it('a write already under way when the key was typed does not end the hold', () => {
      const { clock, terms, sinks } = setup(0, 0);
      sinks[0].push(text(10));
      sinks[0].push(text(1 << 20));
      sinks[1].push(text(5, 'p')); // straight in, not yet parsed
      sinks[1].typed();
      terms[1].parse();
      terms[0].parse();
      clock.runTasks();
      expect(terms[0].inFlight).toBe(0);
    });
  });

  it('moves on when the terminal being fed goes away', () => {
    const { clock, terms, sinks, settle } = setup(0.001, 0.001);
    sinks[0].push(text(10));
    sinks[0].push(text(100000));
    sinks[1].push(text(10));
    sinks[1].push(text(100000, 'z'));
    for (const t of terms) t.parse();
    clock.runTasks();
    const fed = terms.findIndex((t) => t.inFlight > 0);
    sinks[fed].detach();
    terms[fed].pending = []; // a disposed terminal never reports
    settle();
    const other = terms[1 - fed];
    expect(other.received.length).toBe(100010);
  });
});
