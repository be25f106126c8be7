// The glue between one session and one xterm.js terminal: input, output,
// sizing, flow control, and what the program may ask of the window through
// escape sequences. `dispose` releases everything it set up.
import { type IDisposable, Terminal } from '@xterm/xterm';
import { FitAddon } from '@xterm/addon-fit';
import { ProgressAddon } from '@xterm/addon-progress';
import { SearchAddon } from '@xterm/addon-search';
import { Unicode11Addon } from '@xterm/addon-unicode11';
import { WebLinksAddon } from '@xterm/addon-web-links';
import { bytesToBase64, invoke } from '../bridge/bridge';
import { outputBus } from '../bridge/outputBus';
import { useAppStore } from '../store';
import type { SessionKind } from '../store/types';
import { watchAgentOsc } from './agentOsc';
import { handleClipboardWrites, writeSystemClipboard } from './clipboardWrite';
import { shareGlyphWidths } from './glyphWidths';
import { remappedKey } from './keys';
import { LinkHover, openLink } from './links';
import { outputFeeder } from './outputFeeder';
import { terminalPlaced } from './paneFocus';
import { PARKING_ID, REHOSTED_EVENT } from './paneHosts';
import { paneProgress, paneTerminals, paneTitles, type PaneProgress } from './paneSignals';
import { cleanTitle } from './paneTitle';
import { renderers } from './renderer';
import { SessionStream, type StreamOptions } from './sessionStream';
import { terminalRoot } from './terminalRoot';
import { expectRedraw, outputHeld } from './tracking';

export const TERMINAL_BACKGROUND = '#0b0d12';
/**
 * A cursor blinks this long after the last key press or focus, then rests,
 * as GTK's own cursors do: blinking on and on would repaint an idle window
 * forever. So would the web view's caret in the terminal's hidden text field,
 * which blinks for as long as the field has the keyboard: at rest the field
 * holds one selected space, and a selection has no caret.
 */
const BLINK_FOR_MS = 10_000;
const MIN_WIDTH = 50;
const MIN_HEIGHT = 30;
/** More rows than any screen shows a terminal: with the scrollback, what a view can hold. */
const SCREEN_ROWS_AT_MOST = 300;

export interface TerminalLook {
  fontFamily: string;
  fontSize: number;
  accent: string;
}

const CURSOR_BY_ACCENT: Record<string, string> = {
  purple: '#bb9af7',
  green: '#9ece6a',
  orange: '#ff9e64',
  pink: '#f7768e',
};

export function cursorColor(accent: string): string {
  return CURSOR_BY_ACCENT[accent] ?? '#7aa2f7';
}

function theme(accent: string) {
  return {
    background: TERMINAL_BACKGROUND,
    foreground: '#e6e9ef',
    cursor: cursorColor(accent),
    cursorAccent: TERMINAL_BACKGROUND,
    selectionBackground: '#2d3142',
  };
}

const ignore = () => {};
const encoder = new TextEncoder();

/** How a new terminal draws the session's stored output. */
export type Drawing = Pick<StreamOptions, 'screenFirst' | 'hidden'>;

export class PaneTerminal {
  readonly term: Terminal;
  readonly search: SearchAddon;
  readonly createdAt = Date.now();
  /** The in-pane search text, kept for the life of the view. */
  searchQuery = '';

  private readonly fitAddon: FitAddon;
  private readonly stream: SessionStream;
  /** The terminal's own shadow root; what has the keyboard inside it shows only here. */
  private readonly root: ShadowRoot;
  private readonly cleanups: Array<() => void> = [];
  private rehostFrame = 0;
  /** The size last sent to the session, "rows x cols". */
  private sentSize = '';
  private blinkTimer: ReturnType<typeof setTimeout> | undefined;
  private caretResting = false;
  /** What the program last announced; shown while the terminal is live. */
  private title: string | undefined;
  private progress: PaneProgress | undefined;
  private live = false;

  constructor(
    private readonly container: HTMLElement,
    private readonly id: string,
    kind: SessionKind,
    look: TerminalLook & { scrollback: number },
    drawing: Drawing = {},
  ) {
    const hover = new LinkHover();
    const follow = (event: MouseEvent, target: string) => {
      event.preventDefault();
      openLink(target);
    };
    const linkEvents = {
      hover: (_event: MouseEvent, target: string) => hover.show(target),
      leave: () => hover.hide(),
    };
    this.term = new Terminal({
      // The pseudo-terminal's line discipline already turns line feeds into
      // new lines when the program wants it; programs that turn it off move
      // the cursor down with a bare line feed.
      convertEol: false,
      // Blinks while in use (see wakeCursor).
      cursorBlink: false,
      fontFamily: look.fontFamily,
      fontSize: look.fontSize,
      lineHeight: 1.2,
      letterSpacing: 0,
      allowProposedApi: true,
      scrollback: look.scrollback,
      theme: theme(look.accent),
      // OSC 8 hyperlinks; the scheme filter is ours, so mailto can pass.
      linkHandler: { activate: follow, ...linkEvents, allowNonHttpProtocols: true },
    });
    this.fitAddon = new FitAddon();
    this.search = new SearchAddon();
    this.term.loadAddon(this.fitAddon);
    this.term.loadAddon(this.search);
    this.term.loadAddon(new WebLinksAddon(follow, linkEvents));
    // Emoji and East Asian wide characters take the two cells agents count them as.
    this.term.loadAddon(new Unicode11Addon());
    this.term.unicode.activeVersion = '11';
    const { root, parent } = terminalRoot(container);
    this.root = root;
    this.term.open(parent);
    shareGlyphWidths(this.term);
    hover.attach(container);
    this.own(hover, renderers.attach(this.term));

    // What the program announces of itself, kept out of sight until the terminal is live.
    const progress = new ProgressAddon();
    this.term.loadAddon(progress);
    this.own(
      this.term.onTitleChange((title) => {
        this.title = cleanTitle(title) || undefined;
        if (this.live) paneTitles.set(id, this.title);
      }),
      progress.onChange(({ state, value }) => {
        this.progress = state === 0 ? undefined : { state, value };
        if (this.live) paneProgress.set(id, this.progress);
      }),
    );
    this.term.attachCustomKeyEventHandler((event) => {
      if (event.type !== 'keyup') {
        this.stream.keyPressed();
        this.wakeCursor();
      }
      const bytes = remappedKey(kind, event);
      if (bytes === undefined) return true;
      if (event.type === 'keydown') this.stream.typed(encoder.encode(bytes));
      // Neither the keydown nor its keypress may also send Enter.
      event.preventDefault();
      return false;
    });

    // Sized before any output, the terminal parses its stored output once, at
    // its own size: a resize afterwards would rewrap all of it.
    this.fitToContainer();
    const observer = new ResizeObserver(() => this.fit());
    observer.observe(container);
    this.cleanups.push(() => observer.disconnect());

    const onRehosted = (event: Event) => {
      if ((event as CustomEvent<{ id: string }>).detail?.id !== id) return;
      // Two frames, so the new host has its final size.
      cancelAnimationFrame(this.rehostFrame);
      this.rehostFrame = requestAnimationFrame(() => {
        this.rehostFrame = requestAnimationFrame(() => {
          this.fit();
          this.restoreScrollPosition();
          terminalPlaced(id);
        });
      });
    };
    window.addEventListener(REHOSTED_EVENT, onRehosted);
    this.cleanups.push(() => {
      window.removeEventListener(REHOSTED_EVENT, onRehosted);
      cancelAnimationFrame(this.rehostFrame);
    });

    const sink = outputFeeder.attach(this.term);
    // The terminal with the keyboard gets its output first.
    const onFocusIn = () => {
      sink.focused(true);
      this.wakeCursor();
      // The pane the user types in is the active one (its in-pane search opens there).
      const store = useAppStore.getState();
      if (store.activeId !== id) store.setActive(id);
    };
    const onFocusOut = () => sink.focused(false);
    container.addEventListener('focusin', onFocusIn);
    container.addEventListener('focusout', onFocusOut);
    this.cleanups.push(() => {
      container.removeEventListener('focusin', onFocusIn);
      container.removeEventListener('focusout', onFocusOut);
      clearTimeout(this.blinkTimer);
    });
    this.stream = new SessionStream(id, this.term, sink, outputBus, {
      send: (bytes) => void invoke('pty_write', { id, dataB64: bytesToBase64(bytes) }).catch(ignore),
      pause: () => {
        outputHeld(id, true);
        return invoke('pty_pause', { id }).catch(ignore);
      },
      resume: () => {
        outputHeld(id, false);
        return invoke('pty_resume', { id }).catch(ignore);
      },
    }, { keepLines: look.scrollback + SCREEN_ROWS_AT_MOST, rows: this.term.rows, ...drawing });
    this.cleanups.push(() => this.stream.dispose());
    if (!drawing.hidden) this.goLive();
    performance.mark(drawing.hidden ? 'nolvi:filler' : 'nolvi:terminal');
  }

  /** Whether stored output was left out: the screen was drawn first and its history is still to come. */
  get partial(): boolean {
    return this.stream.skipped > 0;
  }

  /** Nothing handed to the terminal is still waiting to be parsed. */
  get settled(): boolean {
    return this.stream.settled;
  }

  /** Calls `listener` whenever the terminal has parsed all it was given; answers the way to stop. */
  onSettled(listener: () => void): () => void {
    return this.stream.onSettled(listener);
  }

  /** A terminal drawn out of sight takes its pane's place: from now on it is the pane's terminal. */
  promote(): void {
    if (this.live) return;
    this.stream.promote();
    this.goLive();
    this.fit();
  }

  /** What only the pane's shown terminal does: speak for the program to the window. */
  private goLive(): void {
    const id = this.id;
    this.live = true;
    paneTitles.set(id, this.title);
    paneProgress.set(id, this.progress);
    this.own(handleClipboardWrites(this.term.parser, writeSystemClipboard, () => this.stream.drawingStored));
    this.cleanups.push(
      () => paneTitles.set(id, undefined),
      () => paneProgress.set(id, undefined),
      watchAgentOsc(this.term, id),
    );
    paneTerminals.set(id, this);
    terminalPlaced(id);
    this.cleanups.push(() => {
      if (paneTerminals.get(id) === this) paneTerminals.set(id, undefined);
    });
  }

  /** Bytes received since the view was created, replayed backlog included. */
  get byteCount(): number {
    return this.stream.byteCount;
  }

  get exited(): boolean {
    return this.stream.exited;
  }

  /** Calls `watcher` after output or the exit, at most twice a second; answers the way to stop. */
  watch(watcher: () => void): () => void {
    return this.stream.watch(watcher);
  }

  /** Font and cursor changes apply in place and reach the session through a refit. */
  applyLook(look: TerminalLook): void {
    const options = this.term.options;
    const cursor = cursorColor(look.accent);
    if (options.fontFamily === look.fontFamily && options.fontSize === look.fontSize && options.theme?.cursor === cursor) {
      return;
    }
    options.fontFamily = look.fontFamily;
    options.fontSize = look.fontSize;
    options.theme = theme(look.accent);
    this.fit();
  }

  /** Sizes the terminal to its container; false when it has no size to take. */
  private fitToContainer(): boolean {
    const { width, height } = this.container.getBoundingClientRect();
    // A parked or collapsed pane must not shrink its session.
    if (width < MIN_WIDTH || height < MIN_HEIGHT) return false;
    try {
      this.fitAddon.fit();
    } catch {
      return false;
    }
    return true;
  }

  fit(): void {
    if (!this.fitToContainer()) return;
    const rows = Math.max(2, this.term.rows);
    const cols = Math.max(2, this.term.cols);
    // Out of sight, the terminal follows its pane's size and tells the session nothing.
    if (!this.live) return;
    const size = `${rows}x${cols}`;
    if (size !== this.sentSize) {
      if (this.sentSize) expectRedraw(this.id);
      this.sentSize = size;
    }
    invoke('pty_resize', { id: this.id, rows, cols }).catch(ignore);
  }

  /**
   * A terminal element moved to another place has its viewport scrolled to
   * the top while xterm.js still shows the lines it showed: the scroll bar
   * stands at the top and the next turn of the wheel jumps there. Scrolling
   * away and back makes xterm.js set the viewport's position again.
   */
  private restoreScrollPosition(): void {
    const line = this.term.buffer.active.viewportY;
    this.term.scrollToLine(line > 0 ? line - 1 : line + 1);
    this.term.scrollToLine(line);
  }

  focus(): void {
    this.term.focus();
  }

  canType(): boolean {
    const { container } = this;
    if (!container.isConnected || container.closest(`#${PARKING_ID}`)) return false;
    const { width, height } = container.getBoundingClientRect();
    // A preview card shows the terminal but takes no pointer or keys.
    return width >= MIN_WIDTH && height >= MIN_HEIGHT && getComputedStyle(container).pointerEvents !== 'none';
  }

  /** Before a key press reaches the terminal, and when it gets the keyboard. */
  private wakeCursor(): void {
    if (!this.term.options.cursorBlink) this.term.options.cursorBlink = true;
    const field = this.term.textarea;
    if (this.caretResting && field) {
      this.caretResting = false;
      // Empty again before the key's text could replace the selected space.
      field.value = '';
    }
    clearTimeout(this.blinkTimer);
    this.blinkTimer = setTimeout(() => this.restCursor(), BLINK_FOR_MS);
  }

  private restCursor(): void {
    this.term.options.cursorBlink = false;
    const field = this.term.textarea;
    if (!field || this.root.activeElement !== field || field.value !== '') return;
    this.caretResting = true;
    field.value = ' ';
    field.select();
  }

  dispose(): void {
    for (const cleanup of this.cleanups.splice(0).reverse()) cleanup();
    this.term.dispose();
    this.root.host.remove();
  }

  private own(...disposables: IDisposable[]): void {
    for (const disposable of disposables) this.cleanups.push(() => disposable.dispose());
  }
}
