// Shortcuts are written with macOS glyphs and shown with the platform's names. Pure.

const MAC = /Mac|iPhone|iPad|iPod/;

/** "⌘⇧F" as written on a Mac, "Ctrl+Shift+F" elsewhere. */
export function shortcutLabel(keys: string, userAgent: string = navigator.userAgent): string {
  if (MAC.test(userAgent)) return keys;
  return keys
    .replace(/⌘/g, 'Ctrl+')
    .replace(/⇧/g, 'Shift+')
    .replace(/⌥/g, 'Alt+')
    .replace(/⌃/g, 'Ctrl+')
    .replace(/(?:Ctrl\+){2,}/g, 'Ctrl+');
}
