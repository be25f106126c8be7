// Programs copy with OSC 52 (agents do, and anything behind SSH). They may
// write the system clipboard, never read it: a program in a pane must not see
// what the user copied elsewhere, so a read request gets no answer at all.
import type { IDisposable, IParser } from '@xterm/xterm';

/** Copied text above this many bytes is dropped. */
export const CLIPBOARD_LIMIT = 1024 * 1024;

// Whole groups of four, padding only at the end; kept this simple because a
// regular expression over repeated groups backtracks for seconds on a megabyte.
const BASE64 = /^[A-Za-z0-9+/]*={0,2}$/;
const utf8 = new TextDecoder('utf-8', { fatal: true });

/**
 * The text an OSC 52 body ("selection;payload") asks to copy, or null when it
 * is to be dropped: a read request, a payload that is not Base64, text over
 * the limit or text that is not UTF-8.
 */
export function clipboardText(body: string): string | null {
  const separator = body.indexOf(';');
  if (separator < 0) return null;
  const payload = body.slice(separator + 1);
  // Base64 grows text by a third; refuse before decoding anything too large.
  if (payload.length === 0 || payload.length % 4 !== 0 || payload.length > Math.ceil(CLIPBOARD_LIMIT / 3) * 4) return null;
  if (!BASE64.test(payload)) return null;
  const binary = atob(payload);
  if (binary.length > CLIPBOARD_LIMIT) return null;
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  if (bytes.includes(0)) return null;
  try {
    return utf8.decode(bytes);
  } catch {
    return null;
  }
}

/**
 * Handles OSC 52 on `parser`; `write` puts text on the system clipboard,
 * unless `replaying` says the copy is in output drawn again (a copy made long
 * ago must not replace what the user has copied since).
 */
export function handleClipboardWrites(
  parser: IParser,
  write: (text: string) => void,
  replaying: () => boolean = () => false,
): IDisposable {
  return parser.registerOscHandler(52, (body) => {
    const text = clipboardText(body);
    if (text !== null && !replaying()) write(text);
    // Handled either way: nothing else may answer a read request.
    return true;
  });
}

/**
 * Puts `text` on the system clipboard without a user gesture: the window lets
 * its page copy, but only through the copy command, whose event carries the
 * text; the focus stays where it is.
 */
export function writeSystemClipboard(text: string): void {
  const supply = (event: ClipboardEvent) => {
    event.clipboardData?.setData('text/plain', text);
    event.preventDefault();
  };
  document.addEventListener('copy', supply, { capture: true, once: true });
  try {
    if (document.execCommand('copy')) return;
  } finally {
    document.removeEventListener('copy', supply, { capture: true });
  }
  void navigator.clipboard?.writeText(text).catch(() => {});
}
