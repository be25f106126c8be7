import { lastFolderApart, shortPath } from '../sessions/paths';
import { useHomeFolder } from './home';

/**
 * A folder as chips show it: the home folder as "~", and, when it does not
 * fit, cut in the middle so that its last folder stays whole.
 */
export function FolderPath({ path }: { path: string }) {
  const home = useHomeFolder();
  const { head, last } = lastFolderApart(shortPath(path, home));
  return (
    <span className="folder-path">
      {head && <span className="folder-path-head">{head}</span>}
      <span className="folder-path-last">{last}</span>
    </span>
  );
}
