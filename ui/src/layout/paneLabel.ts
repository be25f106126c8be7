// A pane's label as its title bar shows it. Pure.

/**
 * "web.app / shell 2" is the folder part "web.app / " and the pane's own name
 * "shell 2"; a label without " / " is all its own name. Panes started in one
 * folder share the folder part, so it is the part that gives way.
 */
export function labelParts(label: string): { folder: string; own: string } {
  const at = label.lastIndexOf(' / ');
  if (at <= 0 || at + 3 >= label.length) return { folder: '', own: label };
  return { folder: label.slice(0, at + 3), own: label.slice(at + 3) };
}
