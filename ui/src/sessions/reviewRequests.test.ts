import { canReview } from './reviewRequests';

describe('canReview', () => {
  it.each<[string, { projectRoot?: string | null; machine?: string }, boolean]>([
    ['a repository here', { projectRoot: '/w/api' }, true],
    ['a repository on another machine, whose git is not run here', { projectRoot: '/w/api', machine: 'build' }, false],
    ['a folder outside any repository', { projectRoot: null }, false],
  ])('%s: %s', (_, pane, expected) => {
    expect(canReview(pane)).toBe(expected);
  });
});
