// Display forms of folders. Pure.

/** Last element of a folder: "~" for none; either separator splits; trailing ones are ignored. */
export function cwdBaseName(path: string): string {
  if (!path) return '~';
  const last = path.replace(/[/\\]+$/, '').split(/[/\\]/).pop();
  return last || path;
}

/** The folder with the home part written as "~". */
export function shortPath(path: string): string {
  if (!path) return '~';
  const unix = /^\/(?:Users|home)\/[^/]+(\/.*)?$/.exec(path);
  if (unix) return `~${unix[1] ?? ''}`;
  const windows = /^[A-Za-z]:[/\\]Users[/\\][^/\\]+(.*)$/.exec(path);
  if (windows) return `~${windows[1]}`;
  return path;
}
