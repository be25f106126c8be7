// The window's keys, as one table: the shortcut handler, the guide, the cheat
// sheet and the tooltips all read it. Pure.
//
// A terminal pane has the keyboard nearly always, and the programs in it own
// every Ctrl+letter (readline, tmux's prefix, vim, Claude Code, Codex). Outside
// Apple systems Nolvi's keys are therefore Ctrl+Shift+letter, as in GNOME
// Terminal and the terminals of code editors: a terminal sends nothing for
// them. Ctrl+Shift+U (Unicode entry) and Ctrl+Shift+E (emoji) belong to the
// input method; Ctrl+, and Ctrl+/ reach no program. Apple systems use ⌘,
// which no terminal program sees.

export type Command =
  | 'toggleSidebar'
  | 'findInPane'
  | 'searchConversations'
  | 'history'
  | 'usage'
  | 'settings'
  | 'shortcuts'
  | 'newClaude'
  | 'newShell'
  | 'closePane'
  | 'nextPane'
  | 'previousPane'
  | 'maximizePane'
  | 'nextWorkspace'
  | 'previousWorkspace'
  | 'copy'
  | 'paste'
  | 'leaveFocus'
  | 'quit';

/** Written as shown: "Ctrl+Shift+F", or with Apple's glyphs "⌘⇧F". The first is the one shown. */
type Chords = readonly [string, ...string[]];

export interface KeyBinding {
  command: Command;
  group: string;
  /** What the key does, as the cheat sheet and the guide say it. */
  text: string;
  other: Chords;
  apple: Chords;
  /**
   * Left to the focused element first (Escape: a program's interrupt in a
   * terminal, closing a menu in the views); all other keys are taken before
   * the focused element sees them.
   */
  afterFocused?: true;
}

export const KEY_MAP: readonly KeyBinding[] = [
  { command: 'newClaude', group: 'Panes', text: 'New Claude pane', other: ['Ctrl+Shift+N'], apple: ['⌘N'] },
  { command: 'newShell', group: 'Panes', text: 'New shell pane', other: ['Ctrl+Shift+T'], apple: ['⌘T'] },
  { command: 'closePane', group: 'Panes', text: 'Close the active pane', other: ['Ctrl+Shift+W'], apple: ['⌘W'] },
  { command: 'nextPane', group: 'Panes', text: 'Next pane', other: ['Ctrl+Tab'], apple: ['⌃Tab'] },
  { command: 'previousPane', group: 'Panes', text: 'Previous pane', other: ['Ctrl+Shift+Tab'], apple: ['⌃⇧Tab'] },
  {
    command: 'maximizePane',
    group: 'Panes',
    text: 'Maximize the active pane / back to the grid',
    other: ['Ctrl+Shift+M'],
    apple: ['⌘⇧M'],
  },
  { command: 'nextWorkspace', group: 'Navigation', text: 'Next workspace', other: ['Ctrl+Shift+PageDown'], apple: ['⌃⇧PageDown'] },
  {
    command: 'previousWorkspace',
    group: 'Navigation',
    text: 'Previous workspace',
    other: ['Ctrl+Shift+PageUp'],
    apple: ['⌃⇧PageUp'],
  },
  { command: 'toggleSidebar', group: 'Navigation', text: 'Toggle sidebar', other: ['Ctrl+Shift+B'], apple: ['⌘B'] },
  {
    command: 'leaveFocus',
    group: 'Navigation',
    text: 'Exit focus mode / close modal (outside a terminal)',
    other: ['Esc'],
    apple: ['Esc'],
    afterFocused: true,
  },
  { command: 'findInPane', group: 'Search', text: 'Search inside the active pane', other: ['Ctrl+Shift+F'], apple: ['⌘F'] },
  {
    command: 'searchConversations',
    group: 'Search',
    text: 'Search every Claude conversation on this computer',
    other: ['Ctrl+Shift+S'],
    apple: ['⌘⇧F'],
  },
  { command: 'history', group: 'Search', text: 'Browse conversation history', other: ['Ctrl+Shift+H'], apple: ['⌘Y'] },
  { command: 'usage', group: 'Dashboard', text: 'Open usage + cost dashboard', other: ['Ctrl+Shift+D'], apple: ['⌘U'] },
  { command: 'settings', group: 'Dashboard', text: 'Open settings', other: ['Ctrl+,'], apple: ['⌘,'] },
  { command: 'shortcuts', group: 'Dashboard', text: 'This cheatsheet', other: ['Ctrl+/', 'Ctrl+?'], apple: ['⌘/', '⌘?'] },
  { command: 'copy', group: 'Terminal', text: 'Copy the selection', other: ['Ctrl+Shift+C'], apple: ['⌘C'] },
  { command: 'paste', group: 'Terminal', text: 'Paste', other: ['Ctrl+Shift+V'], apple: ['⌘V'] },
  { command: 'quit', group: 'Window', text: 'Quit and end every session', other: ['Ctrl+Shift+Q'], apple: ['⌘⇧Q'] },
];

const APPLE = /Mac|iPhone|iPad|iPod/;

export const isApple = (userAgent: string = navigator.userAgent): boolean => APPLE.test(userAgent);

function bindingOf(command: Command): KeyBinding {
  return KEY_MAP.find((b) => b.command === command) as KeyBinding;
}

/** The key a command is shown with on this system: "Ctrl+Shift+F", or "⌘F" on Apple systems. */
export function keyLabel(command: Command, userAgent: string = navigator.userAgent): string {
  const binding = bindingOf(command);
  return (isApple(userAgent) ? binding.apple : binding.other)[0];
}

/** `text` followed by the command's key in parentheses, for tooltips. */
export function withKey(text: string, command: Command, userAgent?: string): string {
  return `${text} (${keyLabel(command, userAgent)})`;
}

/** The facts of a key press the map looks at. */
export type KeyPress = Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'metaKey' | 'shiftKey' | 'altKey'>;

interface Chord {
  ctrl: boolean;
  meta: boolean;
  shift: boolean;
  alt: boolean;
  key: string;
}

const PREFIXES: ReadonlyArray<[string, keyof Omit<Chord, 'key'>]> = [
  ['Ctrl+', 'ctrl'],
  ['Shift+', 'shift'],
  ['Alt+', 'alt'],
  ['⌘', 'meta'],
  ['⌃', 'ctrl'],
  ['⇧', 'shift'],
  ['⌥', 'alt'],
];

function parse(written: string): Chord {
  const chord: Chord = { ctrl: false, meta: false, shift: false, alt: false, key: '' };
  let rest = written;
  for (let found = true; found; ) {
    found = false;
    for (const [prefix, modifier] of PREFIXES) {
      if (rest.startsWith(prefix) && rest.length > prefix.length) {
        chord[modifier] = true;
        rest = rest.slice(prefix.length);
        found = true;
      }
    }
  }
  chord.key = rest === 'Esc' ? 'escape' : rest.toLowerCase();
  return chord;
}

/**
 * The key's name, lower case. A letter is read from the key's position when
 * the layout types no Latin letter there (Cyrillic, Greek), as terminals do;
 * so is a key the web view cannot name (GTK's Shift+Tab, ISO_Left_Tab).
 */
function keyName(press: KeyPress): string {
  const key = press.key.toLowerCase();
  if (key === 'unidentified') return press.code.replace(/^Key/, '').toLowerCase();
  if (key.length === 1 && !/[a-z]/.test(key) && /^Key[A-Z]$/.test(press.code) && /\p{L}/u.test(key)) {
    return press.code.slice(3).toLowerCase();
  }
  return key;
}

function matches(chord: Chord, press: KeyPress): boolean {
  if (chord.key !== keyName(press)) return false;
  if (chord.ctrl !== press.ctrlKey || chord.meta !== press.metaKey || chord.alt !== press.altKey) return false;
  // A printed symbol already says whether Shift made it ("?" is Shift+/).
  const symbol = chord.key.length === 1 && !/[a-z0-9]/.test(chord.key);
  return symbol || chord.shift === press.shiftKey;
}

const parsed = new Map<string, Chord>();
const chordOf = (written: string): Chord => {
  let chord = parsed.get(written);
  if (!chord) {
    chord = parse(written);
    parsed.set(written, chord);
  }
  return chord;
};

/** The binding a key press stands for on this system, or null. */
export function bindingFor(press: KeyPress, userAgent: string = navigator.userAgent): KeyBinding | null {
  const apple = isApple(userAgent);
  return KEY_MAP.find((b) => (apple ? b.apple : b.other).some((written) => matches(chordOf(written), press))) ?? null;
}
