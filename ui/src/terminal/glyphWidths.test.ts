// @vitest-environment jsdom
// Real xterm.js terminals, so a version whose renderer no longer has the
// shape the table relies on fails here rather than slowing down unseen.
import { Terminal } from '@xterm/xterm';
import { shareGlyphWidths } from './glyphWidths';

// Before xterm.js loads: it asks for a canvas as it does.
vi.hoisted(() => {
  HTMLCanvasElement.prototype.getContext = (() => null) as never;
});

interface WidthCache {
  get(glyph: string, bold: boolean, italic: boolean): number;
}

const widthCacheOf = (term: Terminal) =>
  (term as unknown as { _core: { _renderService: { _renderer: { value: { _widthCache: WidthCache } } } } })._core._renderService._renderer.value
    ._widthCache;

// What jsdom lacks for a terminal to open; its elements have no layout, so a
// measuring element's width is made up from its text, and counted.
let measured: string[] = [];
window.matchMedia = (() => ({ addListener() {}, removeListener() {}, addEventListener() {}, removeEventListener() {} })) as never;
Object.defineProperty(HTMLElement.prototype, 'offsetWidth', {
  configurable: true,
  get(this: HTMLElement) {
    if (!this.classList.contains('xterm-char-measure-element')) return 0;
    measured.push(this.textContent?.[0] ?? '');
    return (this.textContent?.length ?? 0) * (this.style.fontWeight === 'bold' ? 9 : 8);
  },
});

function opened(fontSize = 13): Terminal {
  const element = document.createElement('div');
  document.body.appendChild(element);
  const term = new Terminal({ fontSize });
  term.open(element);
  return term;
}

describe('shareGlyphWidths', () => {
  it('measures a glyph once per font for every terminal of the page', () => {
    const first = opened();
    shareGlyphWidths(first);
    const second = opened();
    const bigger = opened(20);
    measured = [];

    expect(widthCacheOf(first).get('x', false, false)).toBe(8);
    expect(measured).toEqual(['x']);
    // The same font: the first one's measurement serves.
    expect(widthCacheOf(second).get('x', false, false)).toBe(8);
    expect(measured).toEqual(['x']);
    // Bold and another size are glyphs of their own.
    expect(widthCacheOf(second).get('x', true, false)).toBe(9);
    expect(widthCacheOf(bigger).get('x', false, false)).toBe(8);
    expect(measured).toEqual(['x', 'x', 'x']);
    for (const term of [first, second, bigger]) term.dispose();
  });
});
