// Shortcuts are written with macOS glyphs and shown as the platform names them.

const APPLE = /Mac|iPhone|iPad|iPod/;
const GLYPHS: ReadonlyArray<[string, string]> = [
  ['⌘', 'Ctrl+'],
  ['⇧', 'Shift+'],
  ['⌥', 'Alt+'],
  ['⌃', 'Ctrl+'],
];

/** "⌘⇧F" as written on Apple systems, "Ctrl+Shift+F" elsewhere. */
export function shortcutLabel(keys: string, userAgent: string = navigator.userAgent): string {
  if (APPLE.test(userAgent)) return keys;
  let label = keys;
  for (const [glyph, name] of GLYPHS) label = label.split(glyph).join(name);
  return label.replace(/(?:Ctrl\+){2,}/g, 'Ctrl+');
}
