// Display forms of folders. Pure.

/** Last element of a folder: "~" for none; either separator splits; trailing ones are ignored. */
export function cwdBaseName(path: string): string {
  if (!path) return '~';
  const last = path.replace(/[/\\]+$/, '').split(/[/\\]/).pop();
  return last || path;
}

/** The folder with the home part written as "~": the user's `home` when known, else what looks like one. */
export function shortPath(path: string, home?: string): string {
  if (!path) return '~';
  if (home && home !== '/') {
    if (path === home) return '~';
    if (path.startsWith(`${home}/`)) return `~${path.slice(home.length)}`;
  }
  const unix = /^\/(?:Users|home)\/[^/]+(\/.*)?$/.exec(path);
  if (unix) return `~${unix[1] ?? ''}`;
  const windows = /^[A-Za-z]:[/\\]Users[/\\][^/\\]+(.*)$/.exec(path);
  if (windows) return `~${windows[1]}`;
  return path;
}

/** A folder cut before its last element, so that the last can stay whole when the rest must give way. */
export function lastFolderApart(path: string): { head: string; last: string } {
  const trimmed = path.replace(/(.)[/\\]+$/, '$1');
  const at = Math.max(trimmed.lastIndexOf('/'), trimmed.lastIndexOf('\\'));
  if (at < 0 || at === trimmed.length - 1) return { head: '', last: trimmed };
  return { head: trimmed.slice(0, at + 1), last: trimmed.slice(at + 1) };
}
