// Plain text out of terminal output, for saying in words what a program
// printed last. Pure.

const decoder = new TextDecoder();

/** Escape sequences: CSI, OSC (ended by BEL or ST), and the two-character ones. */
const ESCAPES = /\x1b\[[0-?]*[ -/]*[@-~]|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)?|\x1b[@-Z\\-_]/g;

/** The last line with visible text in `chunks` (oldest first), trimmed and at most `max` characters. */
export function lastTextLine(chunks: readonly Uint8Array[], max = 200): string {
  const text = chunks.map((c) => decoder.decode(c, { stream: true })).join('') + decoder.decode();
  const lines = text.replace(ESCAPES, '').split(/\r\n|\n|\r/);
  for (let i = lines.length - 1; i >= 0; i--) {
    const line = lines[i].replace(/[\x00-\x1f\x7f]/g, '').trim();
    if (line) return line.length > max ? `${line.slice(0, max - 1)}…` : line;
  }
  return '';
}
