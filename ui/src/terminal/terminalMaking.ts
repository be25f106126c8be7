// Terminals are made a few per frame. Making one lays out the page on the
// spot (xterm.js measures its elements as it opens), so the twenty panes of a
// restored state made in one go held the window for a second; made in
// frames of a bounded length, the window draws and answers between them.

/** Time a frame may spend making terminals; it makes one at least. */
const FRAME_BUDGET_MS = 100;

const waiting: Array<() => void> = [];
let frame = 0;

function makeSome(): void {
  frame = 0;
  const start = performance.now();
  do waiting.shift()?.();
  while (waiting.length > 0 && performance.now() - start < FRAME_BUDGET_MS);
  if (waiting.length > 0) frame = requestAnimationFrame(makeSome);
}

/** Runs `make` at a coming frame, after those asked for before; answers the way to call it off. */
export function makeSoon(make: () => void): () => void {
  waiting.push(make);
  if (!frame) frame = requestAnimationFrame(makeSome);
  return () => {
    const at = waiting.indexOf(make);
    if (at >= 0) waiting.splice(at, 1);
  };
}
