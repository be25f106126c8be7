import { describe, expect, it } from 'vitest';
import { applyProgress, noProgress, progressText, type ProgressEvent } from './progress';

function run(events: ProgressEvent[]) {
  return events.reduce(applyProgress, noProgress);
}

describe('update progress', () => {
  it.each<[string, ProgressEvent[], string]>([
    ['nothing heard yet', [], 'Preparing update…'],
    ['started, no piece yet', [{ event: 'Started', contentLength: 1000 }], 'Preparing update…'],
    [
      'pieces of a known length',
      [
        { event: 'Started', contentLength: 1000 },
        { event: 'Progress', chunkLength: 250 },
        { event: 'Progress', chunkLength: 124 },
      ],
      'Downloading update… 37%',
    ],
    [
      'rounded to the nearest percent',
      [
        { event: 'Started', contentLength: 3 },
        { event: 'Progress', chunkLength: 2 },
      ],
      'Downloading update… 67%',
    ],
    [
      'unknown length stays preparing',
      [
        { event: 'Started', contentLength: null },
        { event: 'Progress', chunkLength: 500 },
      ],
      'Preparing update…',
    ],
    ['absent length reads as 0', [{ event: 'Started' }, { event: 'Progress', chunkLength: 5 }], 'Preparing update…'],
    [
      'finished is 100 whatever came before',
      [{ event: 'Started', contentLength: null }, { event: 'Progress', chunkLength: 5 }, { event: 'Finished' }],
      'Downloading update… 100%',
    ],
  ])('%s', (_name, events, text) => {
    expect(progressText(run(events))).toBe(text);
  });

  it('a new start forgets an earlier download', () => {
    const first = run([
      { event: 'Started', contentLength: 10 },
      { event: 'Progress', chunkLength: 10 },
    ]);
    expect(applyProgress(first, { event: 'Started', contentLength: 10 })).toEqual({
      total: 10,
      downloaded: 0,
      percent: null,
    });
  });
});
