// A program's window title (OSC 0 / OSC 2) is shown beside the pane's label.
// It is the program's text, so it is cleaned and bounded before it reaches
// the toolbar.

/** Titles longer than this are cut; the toolbar cuts further with an ellipsis. */
export const TITLE_LIMIT = 256;

/** The title as the toolbar shows it: no control characters, one line, bounded. */
export function cleanTitle(raw: string): string {
  // Cut first, so a huge title costs no more than a short one.
  const head = raw.length > TITLE_LIMIT * 4 ? raw.slice(0, TITLE_LIMIT * 4) : raw;
  const text = head
    .replace(/[\u0000-\u001f\u007f-\u009f]+/g, ' ')
    .replace(/\s+/g, ' ')
    .trim();
  const chars = Array.from(text);
  return chars.length > TITLE_LIMIT ? chars.slice(0, TITLE_LIMIT).join('') : text;
}
