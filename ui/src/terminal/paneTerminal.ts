// The glue between one session and one xterm.js terminal: input, output,
// sizing and flow control. `dispose` releases everything it set up.
import { Terminal } from '@xterm/xterm';
import { FitAddon } from '@xterm/addon-fit';
import { SearchAddon } from '@xterm/addon-search';
import { WebLinksAddon } from '@xterm/addon-web-links';
import { bytesToBase64, invoke } from '../bridge/bridge';
import { watchAgentOsc } from './agentOsc';
import { WriteFlow, watermarksFor } from './flowControl';
import { outputBus } from './outputBus';
import { type FeedSink, outputFeeder } from './outputFeeder';
import { REHOSTED_EVENT } from './paneHosts';

export const TERMINAL_BACKGROUND = '#0b0d12';
const EXIT_NOTICE = '\r\n\x1b[90m[process exited]\x1b[0m\r\n';
const MIN_WIDTH = 50;
const MIN_HEIGHT = 30;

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

export class PaneTerminal {
  readonly term: Terminal;
  readonly search: SearchAddon;
  readonly createdAt = Date.now();
  byteCount = 0;
  exited = false;
  /** The in-pane search text, kept for the life of the view. */
  searchQuery = '';

  private readonly fitAddon: FitAddon;
  private readonly flow: WriteFlow;
  private readonly sink: FeedSink;
  private readonly cleanups: Array<() => void> = [];
  private rehostFrame = 0;

  constructor(
    private readonly container: HTMLElement,
    private readonly id: string,
    look: TerminalLook & { scrollback: number },
  ) {
    this.term = new Terminal({
      // The pseudo-terminal's line discipline already turns line feeds into
      // new lines when the program wants it; programs that turn it off move
      // the cursor down with a bare line feed.
      convertEol: false,
      cursorBlink: true,
      fontFamily: look.fontFamily,
      fontSize: look.fontSize,
      lineHeight: 1.2,
      letterSpacing: 0,
      allowProposedApi: true,
      scrollback: look.scrollback,
      theme: theme(look.accent),
    });
    this.fitAddon = new FitAddon();
    this.search = new SearchAddon();
    this.term.loadAddon(this.fitAddon);
    this.term.loadAddon(this.search);
    this.term.loadAddon(new WebLinksAddon());
    this.term.open(container);

    this.sink = outputFeeder.attach(this.term);
    this.flow = new WriteFlow(
      {
        pause: () => invoke('pty_pause', { id }).catch(ignore),
        resume: () => invoke('pty_resume', { id }).catch(ignore),
      },
      () => watermarksFor(this.sink.msPerByte),
    );

    this.fit();
    for (const delay of [30, 250]) {
      const timer = setTimeout(() => this.fit(), delay);
      this.cleanups.push(() => clearTimeout(timer));
    }

    const observer = new ResizeObserver(() => this.fit());
    observer.observe(container);
    this.cleanups.push(() => observer.disconnect());
    this.cleanups.push(watchAgentOsc(this.term, id));

    const onRehosted = (event: Event) => {
      if ((event as CustomEvent<{ id: string }>).detail?.id !== id) return;
      // Two frames, so the new host has its final size.
      cancelAnimationFrame(this.rehostFrame);
      this.rehostFrame = requestAnimationFrame(() => {
        this.rehostFrame = requestAnimationFrame(() => this.fit());
      });
    };
    window.addEventListener(REHOSTED_EVENT, onRehosted);
    this.cleanups.push(() => {
      window.removeEventListener(REHOSTED_EVENT, onRehosted);
      cancelAnimationFrame(this.rehostFrame);
    });

    const input = this.term.onData((text) => {
      this.sink.typed();
      this.send(encoder.encode(text));
    });
    // Some mouse reports arrive as a binary string: one character per byte.
    const binary = this.term.onBinary((text) => this.send(Uint8Array.from(text, (c) => c.charCodeAt(0) & 0xff)));
    this.cleanups.push(() => input.dispose(), () => binary.dispose());

    const unsubscribe = outputBus.subscribe(
      id,
      (chunk) => this.output(chunk),
      () => {
        this.exited = true;
        this.sink.push(EXIT_NOTICE);
      },
    );
    this.cleanups.push(unsubscribe, () => this.sink.detach(), () => this.flow.release());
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

  fit(): void {
    const { width, height } = this.container.getBoundingClientRect();
    // A parked or collapsed pane must not shrink its session.
    if (width < MIN_WIDTH || height < MIN_HEIGHT) return;
    try {
      this.fitAddon.fit();
    } catch {
      return;
    }
    invoke('pty_resize', {
      id: this.id,
      rows: Math.max(2, this.term.rows),
      cols: Math.max(2, this.term.cols),
    }).catch(ignore);
  }

  focus(): void {
    this.term.focus();
  }

  dispose(): void {
    for (const cleanup of this.cleanups.splice(0).reverse()) cleanup();
    this.term.dispose();
  }

  private output(chunk: Uint8Array): void {
    const length = chunk.length;
    this.byteCount += length;
    this.flow.queued(length);
    this.sink.push(chunk, () => this.flow.written(length));
  }

  private send(bytes: Uint8Array): void {
    invoke('pty_write', { id: this.id, dataB64: bytesToBase64(bytes) }).catch(ignore);
  }
}
