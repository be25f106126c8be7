// @vitest-environment node
import { refusals } from './checkLayers.mjs';

describe('the folder ranks', () => {
  it.each<[string, string, string, string | null]>([
    ['a downward import', 'sessions/polling.ts', "import { useAppStore } from '../store';", null],
    ['a folder index two ranks down', 'terminal/x.ts', "import { invoke } from '../bridge/bridge';", null],
    ['within a folder', 'store/index.ts', "import { sessionSlice } from './sessionSlice';", null],
    ['the folder index from inside', 'store/x.test.ts', "import { useAppStore } from '.';", null],
    ['a test fixture of a lower folder', 'sidebar/x.test.ts', "import { tree } from '../layout/testing/treeFixtures';", null],
    ['a package', 'store/x.ts', "import { create } from 'zustand';", null],
    ['the entry, importing anything', 'main.tsx', "import { App } from './root/App';", null],
    ['a shared module of a sibling', 'usage/x.tsx', "import { ViewBackdrop } from '../search/ViewBackdrop';", null],
    ['upward', 'store/index.ts', "import { sessionSlice } from '../sessions/sessionSlice';", "'store' sits below 'sessions'"],
    ['upward to a folder index', 'bridge/x.ts', "import { useAppStore } from '../store';", "'bridge' sits below 'store'"],
    ['upward, types only', 'store/types.ts', "import type { LayoutNode } from '../layout/tree';", "'store' sits below 'layout'"],
    ['upward, re-exported', 'store/index.ts', "export { tileGrid } from '../layout/tree';", "'store' sits below 'layout'"],
    ['upward, from a test', 'terminal/x.test.ts', "vi.mock('../bridge/bridge', () => import('../sessions/polling'));", "'terminal' sits below 'sessions'"],
    ['upward, a style sheet', 'store/x.ts', "import '../layout/layout.css';", "'store' sits below 'layout'"],
    ['between siblings', 'search/x.ts', "import { report } from '../usage/report';", "'search' and 'usage' are siblings"],
    ['a folder without a rank', 'store/x.ts', "import { a } from '../widgets/a';", "folder 'widgets' has no rank"],
    ['back into the entry', 'root/App.tsx', "import '../main';", 'imports the entry'],
    ['out of the tree', 'store/x.ts', "import data from '../../package.json';", 'reaches outside ui/src'],
  ])('%s', (_, file, line, refused) => {
    const expected = refused === null ? [] : [expect.stringMatching(new RegExp(`^src/${file}:2: imports '[^']+': ${refused}`))];
    expect(refusals(file, `// first line\n${line}\n`)).toEqual(expected);
  });

  it('reads an import written over several lines', () => {
    const source = "import {\n  leaves,\n  removeLeaf,\n} from '../layout/tree';\n";
    expect(refusals('store/restore.ts', source)).toEqual([
      "src/store/restore.ts:4: imports '../layout/tree': 'store' sits below 'layout'",
    ]);
  });
});
