// Keys whose bytes depend on the program in the pane.
import type { SessionKind } from '../store/types';

/** What Claude Code reads as a new line inside its prompt (a bare CR submits). */
export const CLAUDE_NEWLINE = '\x1b\r';

type KeyFacts = Pick<KeyboardEvent, 'key' | 'shiftKey' | 'ctrlKey' | 'altKey' | 'metaKey'>;

/**
 * The bytes to send instead of the terminal's own for this key, or undefined
 * to let the terminal handle it. Shift+Enter adds a line in Claude panes;
 * elsewhere it stays Enter.
 */
export function remappedKey(kind: SessionKind, event: KeyFacts): string | undefined {
  const shiftEnter = event.key === 'Enter' && event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey;
  return kind === 'claude' && shiftEnter ? CLAUDE_NEWLINE : undefined;
}
