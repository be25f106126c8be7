// Building the session tree for 500 sessions, beside a bare pass that only
// groups the same sessions by key. Run: npx vitest bench --run src/layout/sessionTree.bench.ts
import { bench, describe } from 'vitest';
import { groupKey } from '../store/visible';
import { buildTree, treeRows } from './sessionTree';
import { folder, inputs, session } from './testing/treeFixtures';

const folders = Array.from({ length: 12 }, (_, i) => folder(`folder:${i}`, `Folder ${i}`, i >= 4 ? `folder:${i % 4}` : null));
const sessions = Array.from({ length: 500 }, (_, i) =>
  session(`s${i}`, {
    projectRoot: i % 7 === 0 ? null : `/home/ann/code/project-${i % 40}`,
    gitBranch: ['main', 'dev', 'fix-' + (i % 5), ''][i % 4],
    folderId: i % 9 === 0 ? `folder:${i % 12}` : null,
  }),
);
const state = inputs(sessions, folders, ['folder:0', '/home/ann/code/project-3']);

describe('session tree of 500 sessions, 40 projects, 12 folders', () => {
  bench('baseline: group by key into a map', () => {
    const groups = new Map<string, string[]>();
    for (const id of state.order) {
      const key = groupKey(state.sessions[id], state.folders);
      const list = groups.get(key);
      if (list) list.push(id);
      else groups.set(key, [id]);
    }
  });
  bench('buildTree', () => {
    buildTree(state, '/home/ann');
  });
  bench('buildTree + treeRows', () => {
    treeRows(buildTree(state, '/home/ann'), {});
  });
});
