// A review diff as files with counts, and as blocks of fixed-height rows so
// that the view draws only what is in sight. Pure.
import { parseDiff, type ChangeData, type DiffType, type HunkData } from 'react-diff-view';

export type ViewType = 'unified' | 'split';
export type FileStatus = 'added' | 'deleted' | 'renamed' | 'copied' | 'modified';

export interface ReviewFile {
  /** The path it has now (the old one for a deleted file). */
  path: string;
  /** The path it had, for a renamed or copied file. */
  oldPath: string | null;
  status: FileStatus;
  /** The kind of diff the library draws it as. */
  diffType: DiffType;
  binary: boolean;
  added: number;
  deleted: number;
  hunks: HunkData[];
}

/** Facts the parser leaves out, read from one file's header lines. */
interface Header {
  binary: boolean;
  status: FileStatus | null;
}

function headers(text: string): Header[] {
  const out: Header[] = [];
  let current: Header | null = null;
  for (const line of text.split('\n')) {
    if (line.startsWith('diff --git ')) {
      current = { binary: false, status: null };
      out.push(current);
    } else if (current && !line.startsWith('@@')) {
      if (line.startsWith('Binary files ') || line === 'GIT binary patch') current.binary = true;
      else if (line.startsWith('new file mode')) current.status = 'added';
      else if (line.startsWith('deleted file mode')) current.status = 'deleted';
      else if (line.startsWith('rename from ')) current.status = 'renamed';
      else if (line.startsWith('copy from ')) current.status = 'copied';
    } else current = null;
  }
  return out;
}

const STATUS_OF_TYPE: Record<DiffType, FileStatus> = {
  add: 'added',
  delete: 'deleted',
  rename: 'renamed',
  copy: 'copied',
  modify: 'modified',
};
const TYPE_OF_STATUS: Record<FileStatus, DiffType> = {
  added: 'add',
  deleted: 'delete',
  renamed: 'rename',
  copied: 'copy',
  modified: 'modify',
};

/** The files of git's unified diff text, in its order. */
export function reviewFiles(text: string): ReviewFile[] {
  if (!text.trim()) return [];
  const parsed = parseDiff(text, { nearbySequences: 'zip' });
  const facts = headers(text);
  return parsed.map((file, i) => {
    const status = facts[i]?.status ?? STATUS_OF_TYPE[file.type];
    let added = 0;
    let deleted = 0;
    for (const hunk of file.hunks)
      for (const change of hunk.changes) {
        if (change.type === 'insert') added++;
        else if (change.type === 'delete') deleted++;
      }
    const moved = status === 'renamed' || status === 'copied';
    return {
      path: status === 'deleted' ? file.oldPath : file.newPath,
      oldPath: moved ? file.oldPath : null,
      status,
      diffType: TYPE_OF_STATUS[status],
      binary: facts[i]?.binary ?? false,
      added,
      deleted,
      hunks: file.hunks,
    };
  });
}

/** Rows the library draws for `changes`: in split view a deletion and the insertion after it share one. */
export function rowCount(changes: readonly ChangeData[], view: ViewType): number {
  if (view === 'unified') return changes.length;
  let rows = 0;
  for (let i = 0; i < changes.length; i++) {
    if (changes[i].type === 'delete' && changes[i + 1]?.type === 'insert') i++;
    rows++;
  }
  return rows;
}

export const HEIGHTS = { file: 36, hunk: 24, row: 20, note: 32, gap: 12 } as const;

export type Block =
  | { kind: 'file'; file: number; top: number; height: number }
  | { kind: 'note'; file: number; text: string; top: number; height: number }
  /** Part of one hunk; `header` when it starts the hunk. */
  | { kind: 'lines'; file: number; hunk: HunkData; header: boolean; top: number; height: number };

/** Why a file has no lines to show, or null when it has some. */
export function emptyNote(file: ReviewFile): string | null {
  if (file.binary) return 'Binary file not shown';
  if (file.hunks.length > 0) return null;
  if (file.status === 'renamed') return 'Renamed without changes';
  if (file.status === 'copied') return 'Copied without changes';
  return 'No changes to show (mode or empty file)';
}

/** A part of `hunk` from change `from` up to `to`, as a hunk of its own. */
function slice(hunk: HunkData, from: number, to: number): HunkData {
  if (from === 0 && to === hunk.changes.length) return hunk;
  return { ...hunk, changes: hunk.changes.slice(from, to) };
}

/**
 * The blocks of `files` top to bottom with their offsets, each hunk cut into
 * parts of about `chunk` changes (never between a deletion and the insertion
 * that shares its row), and the total height.
 */
export function layoutBlocks(
  files: readonly ReviewFile[],
  view: ViewType,
  collapsed: ReadonlySet<number> = new Set(),
  chunk = 40,
): { blocks: Block[]; height: number } {
  const blocks: Block[] = [];
  let top = 0;
  const push = (block: Block) => {
    blocks.push(block);
    top += block.height;
  };
  files.forEach((file, f) => {
    push({ kind: 'file', file: f, top, height: HEIGHTS.file });
    if (!collapsed.has(f)) {
      const note = emptyNote(file);
      if (note) push({ kind: 'note', file: f, text: note, top, height: HEIGHTS.note });
      else
        for (const hunk of file.hunks) {
          const changes = hunk.changes;
          for (let from = 0; from < changes.length; ) {
            let to = Math.min(from + chunk, changes.length);
            while (to < changes.length && changes[to - 1].type === 'delete' && changes[to].type === 'insert') to++;
            const part = slice(hunk, from, to);
            const header = from === 0;
            const height = (header ? HEIGHTS.hunk : 0) + rowCount(part.changes, view) * HEIGHTS.row;
            push({ kind: 'lines', file: f, hunk: part, header, top, height });
            from = to;
          }
        }
    }
    top += HEIGHTS.gap;
  });
  return { blocks, height: Math.max(0, top - (files.length > 0 ? HEIGHTS.gap : 0)) };
}

/** Indices [first, end) of the blocks that meet the band from `scrollTop` down `viewport` pixels, widened by `overscan` on each side. */
export function visibleRange(blocks: readonly Block[], scrollTop: number, viewport: number, overscan = 0): [number, number] {
  const from = scrollTop - overscan;
  const to = scrollTop + viewport + overscan;
  // The first block whose bottom is below `from`.
  let lo = 0;
  let hi = blocks.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (blocks[mid].top + blocks[mid].height <= from) lo = mid + 1;
    else hi = mid;
  }
  let end = lo;
  while (end < blocks.length && blocks[end].top < to) end++;
  return [lo, end];
}

/** Total added and deleted lines of `files`. */
export function totals(files: readonly ReviewFile[]): { added: number; deleted: number } {
  let added = 0;
  let deleted = 0;
  for (const f of files) {
    added += f.added;
    deleted += f.deleted;
  }
  return { added, deleted };
}
