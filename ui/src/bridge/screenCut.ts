// Where a long stored output can start so that a fresh terminal still ends on
// the same screen, and the prelude that puts the terminal into the modes the
// output had set before that point. Drawing only that tail shows a reattached
// pane at once; its history is drawn later. Pure.
//
// The cut is one of two kinds. A fresh screen (a reset, a clear of the whole
// screen, the alternate screen entered) is exact: nothing before it shows.
// Otherwise the tail starts at a line boundary a screen or more back, with the
// cursor on the bottom row, where a long-running program's cursor is: plain
// lines come out exact, and a program redrawing its last lines in place finds
// them where it left them.

/** Output up to this long is drawn whole. */
export const TAIL_BYTES = 64 * 1024;
/**
 * Lines kept before the end at a line cut, for a view that shows `rows`: two
 * of its screens (it may grow before its history comes), and no fewer than a
 * tall screen's worth. Every line kept is parsed before the pane shows.
 */
export function tailLines(rows: number): number {
  return Math.max(2 * rows, 60);
}
/** Rows assumed of a view that does not say. */
const ROWS_UNKNOWN = 150;
/** A fresh screen this far back is still worth starting from. */
export const FRESH_TAIL_BYTES = 128 * 1024;

export interface ScreenCut {
  /** Offset of the first byte to draw. */
  from: number;
  /** Written before it: the modes, region, colours and title in force there. */
  prelude: Uint8Array;
}

const ESC = 0x1b;
const BEL = 0x07;
const LF = 0x0a;
const encoder = new TextEncoder();
const decoder = new TextDecoder();

/** Alternate-screen modes: entering one shows a screen of its own. */
const ALT_SCREENS = new Set([47, 1047, 1049]);
/** DEC private modes that are actions, not states. */
const NOT_STATES = new Set([1048]);

/** What the output has set so far, as sequences that set it again. */
class Modes {
  dec = new Map<number, boolean>();
  ansi = new Map<number, boolean>();
  alt: number | null = null;
  region: string | null = null;
  keypad: string | null = null;
  charsets = new Map<number, string>();
  shifted = false;
  cursorStyle: string | null = null;
  title: string | null = null;
  /** Colour and style sequences since the last that reset them. */
  sgr: string[] = [];

  copy(): Modes {
    const out = new Modes();
    Object.assign(out, this, {
      dec: new Map(this.dec),
      ansi: new Map(this.ansi),
      charsets: new Map(this.charsets),
      sgr: [...this.sgr],
    });
    return out;
  }

  prelude(cursorToBottom: boolean): Uint8Array {
    let text = '';
    for (const [designator, sequence] of this.charsets) text += `\x1b${String.fromCharCode(designator)}${sequence}`;
    if (this.shifted) text += '\x0e';
    // The buffer first: a scroll region belongs to the buffer it was set in.
    if (this.alt !== null) text += `\x1b[?${this.alt}h`;
    for (const [mode, on] of this.ansi) text += `\x1b[${mode}${on ? 'h' : 'l'}`;
    for (const [mode, on] of this.dec) text += `\x1b[?${mode}${on ? 'h' : 'l'}`;
    if (this.keypad) text += this.keypad;
    if (this.cursorStyle) text += this.cursorStyle;
    if (this.region !== null) text += `\x1b[${this.region}r`;
    // The bottom of the scroll region, where lines scroll.
    if (cursorToBottom) text += `\x1b[${this.region?.split(';')[1] || 999};1H`;
    if (this.title !== null) text += this.title;
    text += this.sgr.join('');
    return encoder.encode(text);
  }
}

/** Whether an SGR parameter list resets every attribute (an empty or 0 parameter, outside a colour's arguments). */
function sgrResets(params: string): boolean {
  const list = params.split(';');
  for (let i = 0; i < list.length; i++) {
    const param = list[i];
    if (param === '' || param === '0') return true;
    // 38;5;n and 38;2;r;g;b carry numbers that are not attributes.
    if ((param === '38' || param === '48' || param === '58') && i + 1 < list.length) {
      i += list[i + 1] === '5' ? 2 : list[i + 1] === '2' ? 4 : 0;
    }
  }
  return false;
}

/** Scans escape sequences: only they carry state, so text is skipped whole. */
class Scanner {
  modes = new Modes();
  /** The end of the latest sequence after which the screen starts anew, and the modes before it. */
  fresh: { at: number; modes: Modes } | null = null;
  // Where the latest cursor-home sequence starts and ends.
  private homeAt = -1;
  private homeEnd = -1;

  constructor(private readonly bytes: Uint8Array) {}

  /** Scans [from, to), keeping the modes; remembers fresh screens when `findFresh`. */
  scan(from: number, to: number, findFresh: boolean): void {
    const bytes = this.bytes;
    let i = from;
    while (i < to) {
      const esc = bytes.indexOf(ESC, i);
      if (esc < 0 || esc >= to) break;
      // Shift-out and shift-in may sit in text; they are rare enough to look for apart.
      i = this.sequence(esc, to, findFresh);
    }
    if (from < to && (bytes.includes(0x0e, from) || bytes.includes(0x0f, from))) this.shifts(from, to);
  }

  private shifts(from: number, to: number): void {
    const so = this.bytes.subarray(from, to).lastIndexOf(0x0e);
    const si = this.bytes.subarray(from, to).lastIndexOf(0x0f);
    if (so >= 0 || si >= 0) this.modes.shifted = so > si;
  }

  /** Handles the sequence at `at`; answers where scanning goes on. */
  private sequence(at: number, to: number, findFresh: boolean): number {
    const bytes = this.bytes;
    const kind = bytes[at + 1];
    if (kind === undefined || at + 1 >= to) return to;
    if (kind === 0x5b /* [ */) return this.csi(at, to, findFresh);
    if (kind === 0x5d /* ] */) return this.osc(at, to);
    if (kind === 0x63 /* c: full reset */) {
      this.modes = new Modes();
      if (findFresh) this.fresh = { at, modes: this.modes.copy() };
      return at + 2;
    }
    if (kind === 0x3d /* = */ || kind === 0x3e /* > */) {
      this.modes.keypad = kind === 0x3d ? '\x1b=' : null;
      return at + 2;
    }
    if (kind >= 0x28 && kind <= 0x2b /* ( ) * + */ && at + 2 < to) {
      const set = String.fromCharCode(bytes[at + 2]);
      if (set === 'B') this.modes.charsets.delete(kind);
      else this.modes.charsets.set(kind, set);
      return at + 3;
    }
    // Strings other programs' terminals understand (DCS, APC, PM, SOS): skipped to their end.
    if (kind === 0x50 || kind === 0x5f || kind === 0x5e || kind === 0x58) return this.stringEnd(at + 2, to);
    return at + 2;
  }

  private csi(at: number, to: number, findFresh: boolean): number {
    const bytes = this.bytes;
    let i = at + 2;
    while (i < to && bytes[i] >= 0x20 && bytes[i] <= 0x3f) i++; // parameters and intermediates
    if (i >= to) return to;
    const final = bytes[i];
    const end = i + 1;
    if (final < 0x40 || final > 0x7e) return end; // malformed: the terminal drops it too
    const body = decoder.decode(bytes.subarray(at + 2, i));
    // A cursor home right before a clear of the screen starts the fresh screen with it.
    const homedBefore = this.homeEnd === at ? this.homeAt : -1;
    switch (final) {
      case 0x68: // h
      case 0x6c: // l
        this.setModes(body, final === 0x68, at, findFresh);
        break;
      case 0x6d: // m
        if (body.startsWith('>') || body.startsWith('?')) break; // other terminals' key options
        if (sgrResets(body)) this.modes.sgr = [];
        if (body !== '' && body !== '0') this.modes.sgr.push(`\x1b[${body}m`);
        break;
      case 0x72: // r
        if (/^[\d;]*$/.test(body)) this.modes.region = /^[;1]*$/.test(body) ? null : body;
        break;
      case 0x71: // q
        if (body.endsWith(' ')) this.modes.cursorStyle = `\x1b[${body}q`;
        break;
      case 0x48: // H
      case 0x66: // f
        if (/^(1?;?1?)$/.test(body)) [this.homeAt, this.homeEnd] = [at, end];
        break;
      case 0x4a: // J
        if (body === '2' && findFresh) this.fresh = { at: homedBefore >= 0 ? homedBefore : at, modes: this.modes.copy() };
        break;
    }
    return end;
  }

  private setModes(body: string, on: boolean, at: number, findFresh: boolean): void {
    const dec = body.startsWith('?');
    for (const text of (dec ? body.slice(1) : body).split(';')) {
      if (!/^\d+$/.test(text)) continue;
      const mode = Number(text);
      if (!dec) this.modes.ansi.set(mode, on);
      else if (ALT_SCREENS.has(mode)) {
        if (on && findFresh) this.fresh = { at, modes: this.modes.copy() };
        this.modes.alt = on ? mode : null;
      } else if (!NOT_STATES.has(mode)) this.modes.dec.set(mode, on);
    }
  }

  private osc(at: number, to: number): number {
    const bytes = this.bytes;
    const end = this.stringEnd(at + 2, to);
    // A title: 0 and 2 set it (1 sets the icon name only).
    const first = bytes[at + 2];
    if ((first === 0x30 || first === 0x32) && bytes[at + 3] === 0x3b) this.modes.title = decoder.decode(bytes.subarray(at, end));
    return end;
  }

  /** The end of a string sequence whose body starts at `from`: after BEL or ESC \. */
  private stringEnd(from: number, to: number): number {
    const bytes = this.bytes;
    for (let i = from; i < to; i++) {
      if (bytes[i] === BEL) return i + 1;
      if (bytes[i] === ESC) return bytes[i + 1] === 0x5c ? i + 2 : i;
    }
    return to;
  }
}

/** The offset after the line feed that has `lines` line feeds after it, and none before `floor`. */
function lineStart(bytes: Uint8Array, lines: number, floor: number): number {
  let at = bytes.length;
  for (let seen = 0; seen <= lines; seen++) {
    const lf = bytes.lastIndexOf(LF, at - 1);
    if (lf < floor) break;
    at = lf;
  }
  // Start after the line feed found last; with too few, at the first one after the floor.
  const first = at === bytes.length ? bytes.indexOf(LF, floor) : at;
  return first < 0 ? floor : first + 1;
}

/**
 * Where to start drawing `bytes` (output from the start of a fresh terminal,
 * or as good as one) so that the screen ends up as if drawn whole; null when
 * it is short enough to draw whole. `rows`: how many the view shows.
 */
export function screenCut(bytes: Uint8Array, rows = ROWS_UNKNOWN): ScreenCut | null {
  if (bytes.length <= TAIL_BYTES) return null;
  const freshFloor = Math.max(0, bytes.length - FRESH_TAIL_BYTES);
  const lineCut = lineStart(bytes, tailLines(rows), bytes.length - TAIL_BYTES);
  const scanner = new Scanner(bytes);
  scanner.scan(0, freshFloor, false);
  scanner.scan(freshFloor, lineCut, true);
  const atLine = scanner.modes.copy();
  scanner.scan(lineCut, bytes.length, true);
  const fresh = scanner.fresh;
  if (fresh && fresh.at >= freshFloor) return { from: fresh.at, prelude: fresh.modes.prelude(false) };
  return { from: lineCut, prelude: atLine.prelude(true) };
}

/** What sets again the modes, region, colours and title that `bytes` leave in force. */
export function modesAfter(bytes: Uint8Array): Uint8Array {
  const scanner = new Scanner(bytes);
  scanner.scan(0, bytes.length, false);
  return scanner.modes.prelude(false);
}
