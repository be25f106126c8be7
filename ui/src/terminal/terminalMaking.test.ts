// @vitest-environment jsdom
import { makeSoon } from './terminalMaking';

describe('makeSoon', () => {
  let frames: FrameRequestCallback[];
  let now: number;
  beforeEach(() => {
    frames = [];
    now = 0;
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => frames.push(callback));
    vi.spyOn(performance, 'now').mockImplementation(() => now);
  });
  afterEach(() => vi.restoreAllMocks());

  const runFrame = () => frames.shift()?.(now);

  it('makes terminals in order, as many a frame as fit in its time, and not one called off', () => {
    const made: number[] = [];
    // Each terminal takes 30 ms to make.
    const make = (n: number) => () => {
      made.push(n);
      now += 30;
    };
    const callOffs = [1, 2, 3, 4, 5, 6, 7, 8].map((n) => makeSoon(make(n)));
    callOffs[6]();
    expect(made).toEqual([]);
    runFrame();
    expect(made).toEqual([1, 2, 3, 4]);
    runFrame();
    expect(made).toEqual([1, 2, 3, 4, 5, 6, 8]);
    expect(frames).toHaveLength(0);
  });

  it('makes one a frame at least, however long it takes', () => {
    const made: string[] = [];
    makeSoon(() => {
      made.push('slow');
      now += 500;
    });
    makeSoon(() => made.push('next'));
    runFrame();
    expect(made).toEqual(['slow']);
    runFrame();
    expect(made).toEqual(['slow', 'next']);
  });
});
