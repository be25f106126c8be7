import { FillQueue } from './fillQueue';

describe('FillQueue', () => {
  it('fills one history at a time, and none while a screen is still to be drawn', () => {
    const queue = new FillQueue();
    const started: string[] = [];
    const finish: Record<string, () => void> = {};
    const fill = (name: string) => (done: () => void) => {
      started.push(name);
      finish[name] = done;
    };
    const firstScreen = queue.screen();
    const secondScreen = queue.screen();
    queue.add(fill('a'));
    const callOffB = queue.add(fill('b'));
    queue.add(fill('c'));
    firstScreen();
    firstScreen(); // said twice, counted once
    expect(started).toEqual([]);
    secondScreen();
    expect(started).toEqual(['a']);
    callOffB();
    // A screen that comes meanwhile goes before the next history.
    const thirdScreen = queue.screen();
    finish.a();
    expect(started).toEqual(['a']);
    thirdScreen();
    expect(started).toEqual(['a', 'c']);
    finish.c();
    finish.c();
    queue.add(fill('d'));
    expect(started).toEqual(['a', 'c', 'd']);
  });
});
