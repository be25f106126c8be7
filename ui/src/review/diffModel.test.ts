import { describe, expect, it } from 'vitest';
import type { ChangeData } from 'react-diff-view';
import { HEIGHTS, layoutBlocks, reviewFiles, rowCount, totals, visibleRange, type Block } from './diffModel';

// What git prints for a new, a deleted, a binary, a renamed, a renamed-and-changed and a changed file.
const GIT_DIFF = `diff --git a/added.txt b/added.txt
new file mode 100644
index 0000000..3e75765
--- /dev/null
+++ b/added.txt
@@ -0,0 +1,2 @@
+new
+lines
diff --git a/doomed.txt b/doomed.txt
deleted file mode 100644
index 3e75765..0000000
--- a/doomed.txt
+++ /dev/null
@@ -1 +0,0 @@
-bye
diff --git a/image.bin b/image.bin
new file mode 100644
index 0000000..88768ef
Binary files /dev/null and b/image.bin differ
diff --git a/old-name.txt b/new-name.txt
similarity 100%
rename from old-name.txt
rename to new-name.txt
diff --git a/src/a.ts b/src/b.ts
similarity 80%
rename from src/a.ts
rename to src/b.ts
index 1111111..2222222 100644
--- a/src/a.ts
+++ b/src/b.ts
@@ -1,3 +1,3 @@
 keep
-old
+new
 keep
diff --git a/readme.txt b/readme.txt
index 7898192..422c2b7 100644
--- a/readme.txt
+++ b/readme.txt
@@ -1 +1,2 @@
 a
+b
`;

describe('reviewFiles', () => {
  it('names each file with its status, binary mark and counts', () => {
    const files = reviewFiles(GIT_DIFF).map(({ path, oldPath, status, diffType, binary, added, deleted }) => ({
      path,
      oldPath,
      status,
      diffType,
      binary,
      added,
      deleted,
    }));
    expect(files).toEqual([
      { path: 'added.txt', oldPath: null, status: 'added', diffType: 'add', binary: false, added: 2, deleted: 0 },
      { path: 'doomed.txt', oldPath: null, status: 'deleted', diffType: 'delete', binary: false, added: 0, deleted: 1 },
      { path: 'image.bin', oldPath: null, status: 'added', diffType: 'add', binary: true, added: 0, deleted: 0 },
      { path: 'new-name.txt', oldPath: 'old-name.txt', status: 'renamed', diffType: 'rename', binary: false, added: 0, deleted: 0 },
      { path: 'src/b.ts', oldPath: 'src/a.ts', status: 'renamed', diffType: 'rename', binary: false, added: 1, deleted: 1 },
      { path: 'readme.txt', oldPath: null, status: 'modified', diffType: 'modify', binary: false, added: 1, deleted: 0 },
    ]);
    expect(totals(reviewFiles(GIT_DIFF))).toEqual({ added: 4, deleted: 2 });
  });

  it.each([[''], ['\n'], ['  \n\n']])('finds no file in %j', (text) => {
    expect(reviewFiles(text)).toEqual([]);
  });
});

const change = (type: ChangeData['type']): ChangeData =>
  type === 'normal'
    ? { type, content: 'x', isNormal: true, oldLineNumber: 1, newLineNumber: 1 }
    : type === 'insert'
      ? { type, content: 'x', isInsert: true, lineNumber: 1 }
      : { type, content: 'x', isDelete: true, lineNumber: 1 };
const changes = (marks: string): ChangeData[] =>
  [...marks].map((c) => change(c === '+' ? 'insert' : c === '-' ? 'delete' : 'normal'));

describe('rowCount', () => {
  it.each([
    ['', 0, 0],
    [' ', 1, 1],
    ['-+', 2, 1],
    ['+-', 2, 2],
    ['-+-+', 4, 2],
    ['--++', 4, 3],
    [' -+ -', 5, 4],
    ['+++', 3, 3],
  ])('%j is %i unified rows and %i split rows', (marks, unified, split) => {
    expect(rowCount(changes(marks), 'unified')).toBe(unified);
    expect(rowCount(changes(marks), 'split')).toBe(split);
  });
});

/** One modified file whose single hunk has the changes `marks` draws (" " kept, "-" removed, "+" added). */
function oneFile(marks: string) {
  const list = changes(marks);
  return reviewFiles(GIT_DIFF)
    .slice(5)
    .map((f) => ({ ...f, hunks: [{ ...f.hunks[0], changes: list }] }));
}

describe('layoutBlocks', () => {
  it('cuts long hunks into parts, never between a deletion and its insertion', () => {
    const marks = ' '.repeat(9) + '-+' + ' '.repeat(9);
    const { blocks, height } = layoutBlocks(oneFile(marks), 'split', new Set(), 10);
    const lines = blocks.filter((b): b is Extract<Block, { kind: 'lines' }> => b.kind === 'lines');
    expect(lines.map((b) => b.hunk.changes.length)).toEqual([11, 9]);
    expect(lines.map((b) => b.header)).toEqual([true, false]);
    // The shared row counts once in split view.
    expect(lines.map((b) => b.height)).toEqual([HEIGHTS.hunk + 10 * HEIGHTS.row, 9 * HEIGHTS.row]);
    expect(height).toBe(HEIGHTS.file + HEIGHTS.hunk + 19 * HEIGHTS.row);
  });

  it('lays blocks end to end, a gap between files, a note for files without lines', () => {
    const files = reviewFiles(GIT_DIFF);
    const { blocks, height } = layoutBlocks(files, 'unified');
    let expectedTop = 0;
    let lastFile = 0;
    for (const b of blocks) {
      if (b.file !== lastFile) expectedTop += HEIGHTS.gap;
      lastFile = b.file;
      expect(b.top).toBe(expectedTop);
      expectedTop += b.height;
    }
    expect(height).toBe(expectedTop);
    const notes = blocks.filter((b) => b.kind === 'note').map((b) => (b.kind === 'note' ? [b.file, b.text] : null));
    expect(notes).toEqual([
      [2, 'Binary file not shown'],
      [3, 'Renamed without changes'],
    ]);
  });

  it('leaves out the lines of collapsed files', () => {
    const files = reviewFiles(GIT_DIFF);
    const { blocks } = layoutBlocks(files, 'unified', new Set([0, 1, 2, 3, 4, 5]));
    expect(blocks.every((b) => b.kind === 'file')).toBe(true);
  });
});

describe('visibleRange', () => {
  const blocks = layoutBlocks(oneFile(' '.repeat(1000)), 'unified', new Set(), 100).blocks;
  // One file header (36 px), then ten parts of 100 rows: 2024, 2000, 2000, … px high.
  it.each([
    [0, 30, 0, [0, 1]],
    [0, 600, 0, [0, 2]],
    [40, 100, 0, [1, 2]],
    [2050, 10, 0, [1, 2]],
    [2060, 10, 0, [2, 3]],
    [5000, 100, 3000, [1, 6]],
    [999999, 100, 0, [11, 11]],
  ])('scrolled to %i, %i px high, %i px overscan: blocks %j', (top, viewport, overscan, range) => {
    expect(visibleRange(blocks, top, viewport, overscan)).toEqual(range);
  });
});
