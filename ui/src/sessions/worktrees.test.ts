import { describe, expect, it } from 'vitest';
import type { SessionRecord } from '../store/types';
import { suggestBranch, worktreesLeft } from './worktrees';

describe('suggestBranch', () => {
  it.each([
    ['claude', 0, new Set<string>(), 'claude/amber-badger'],
    ['codex', 0.99, new Set<string>(), 'codex/witty-wren'],
    ['shell', 0, new Set(['shell/amber-badger']), 'shell/amber-badger-2'],
    ['claude', 0, new Set(['claude/amber-badger', 'claude/amber-badger-2']), 'claude/amber-badger-3'],
  ] as const)('offers %s with random %d, avoiding %j: %s', (kind, random, taken, name) => {
    expect(suggestBranch(kind, taken, () => random)).toBe(name);
  });
});

const pane = (id: string, projectRoot: string | null, worktreeOf: string | null = null, cwd = projectRoot ?? '/') =>
  ({ id, projectRoot, worktreeOf, cwd }) as SessionRecord;
const panes = (...list: SessionRecord[]) => Object.fromEntries(list.map((r) => [r.id, r]));

describe('worktreesLeft', () => {
  const a1 = pane('a1', '/r.worktrees/a', '/r');
  const a2 = pane('a2', '/r.worktrees/a', '/r');
  const b = pane('b', '/r.worktrees/b', '/r');
  const main = pane('m', '/r');
  it.each([
    ['the last pane of a worktree closes', panes(a1, b, main), panes(b, main), ['/r.worktrees/a']],
    ['another pane still works there', panes(a1, a2, main), panes(a2, main), []],
    ['a pane of the main working tree closes', panes(a1, main), panes(a1), []],
    ['two worktrees lose their panes at once', panes(a1, a2, b), panes(), ['/r.worktrees/a', '/r.worktrees/b']],
    ['a restarted pane takes the place of the old one', panes(a1), panes(pane('a9', null, null, '/r.worktrees/a')), []],
    ['a pane works in a sub-folder of it', panes(a1), panes(pane('s', null, null, '/r.worktrees/a/src')), []],
    ['a pane works in a folder of a similar name', panes(a1), panes(pane('s', null, null, '/r.worktrees/ab')), ['/r.worktrees/a']],
    ['nothing changed', panes(a1), panes(a1), []],
  ])('when %s', (_, before, after, left) => {
    expect(worktreesLeft(before, after)).toEqual(left);
  });
});
