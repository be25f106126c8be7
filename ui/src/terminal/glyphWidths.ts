// xterm.js's DOM renderer measures the width of every glyph it draws, once
// per terminal: each measurement sets a hidden element's text and reads its
// width, a layout of the page on the spot. Twenty terminals opening together
// measured the same glyphs twenty times, each time laying out the others'
// fresh rows (two fifths of a reattaching window's start). Here one page-wide
// table answers for every terminal of the same font: a glyph is measured
// once per font, size, weight and pixel ratio.
//
// The renderer's measurement is not public: it is reached through the first
// terminal's renderer and replaced on its prototype. Where that shape is not
// found (another xterm.js, the GPU renderer) every terminal measures as before.

/** The part of xterm.js's width cache this module relies on. */
interface WidthCache {
  _font: string;
  _fontSize: number;
  _weight: string | number;
  _weightBold: string | number;
  _measure(glyph: string, variant: number): number;
}

/** Glyph widths kept at most: beyond, the table starts again. */
const MOST_KEPT = 50_000;

const widths = new Map<string, number>();
let shared = false;

function widthCacheOf(term: object): WidthCache | null {
  const core = (term as { _core?: { _renderService?: { _renderer?: { value?: { _widthCache?: unknown } } } } })._core;
  const cache = core?._renderService?._renderer?.value?._widthCache as Partial<WidthCache> | undefined;
  return cache && typeof cache._measure === 'function' && typeof cache._font === 'string' ? (cache as WidthCache) : null;
}

/** Makes every DOM-rendered terminal share glyph widths, once `term` (opened) shows the way in. */
export function shareGlyphWidths(term: object): void {
  if (shared) return;
  const cache = widthCacheOf(term);
  if (!cache) return;
  shared = true;
  // Widths measured before a font finished loading may be a fallback font's.
  document.fonts?.addEventListener('loadingdone', () => widths.clear());
  const prototype = Object.getPrototypeOf(cache) as WidthCache;
  const measure = prototype._measure;
  prototype._measure = function (this: WidthCache, glyph: string, variant: number): number {
    const key = `${this._font}\0${this._fontSize}\0${this._weight}\0${this._weightBold}\0${variant}\0${window.devicePixelRatio}\0${glyph}`;
    let width = widths.get(key);
    if (width === undefined) {
      width = measure.call(this, glyph, variant);
      // Zero: not laid out (a hidden terminal); measured again next time, as xterm.js does.
      if (width > 0) {
        if (widths.size >= MOST_KEPT) widths.clear();
        widths.set(key, width);
      }
    }
    return width;
  };
}
