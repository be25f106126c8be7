import { HIGH_WATERMARK, MIN_HIGH_WATERMARK, WriteFlow, watermarksFor } from './flowControl';

type Step = ['queued' | 'written', number] | ['release'];

function run(steps: Step[]): string[] {
  const calls: string[] = [];
  const flow = new WriteFlow({ pause: () => calls.push('pause'), resume: () => calls.push('resume') }, () => ({ high: 100, low: 25 }));
  for (const step of steps) {
    if (step[0] === 'release') flow.release();
    else flow[step[0]](step[1]);
  }
  return calls;
}

describe('WriteFlow', () => {
  it.each<[string, Step[], string[]]>([
    ['stays open below the high mark', [['queued', 60], ['queued', 40], ['written', 100]], []],
    ['pauses once above the high mark', [['queued', 60], ['queued', 41], ['queued', 500]], ['pause']],
    ['keeps paused until below the low mark', [['queued', 101], ['written', 76]], ['pause']],
    ['resumes below the low mark', [['queued', 101], ['written', 77]], ['pause', 'resume']],
    ['pauses again on the next flood', [['queued', 101], ['written', 101], ['queued', 101]], ['pause', 'resume', 'pause']],
    ['a view going away resumes its session', [['queued', 101], ['release']], ['pause', 'resume']],
    ['release of an open view does nothing', [['queued', 10], ['release']], []],
    ['never pauses after release', [['release'], ['queued', 1000]], []],
    ['callbacks after release stay silent', [['queued', 101], ['release'], ['written', 101]], ['pause', 'resume']],
    ['more written than queued counts as drained', [['queued', 101], ['written', 5000], ['queued', 99]], ['pause', 'resume']],
  ])('%s', (_, steps, calls) => {
    expect(run(steps)).toEqual(calls);
  });
});

describe('watermarksFor', () => {
  it.each([
    ['yes-like output queues half a second of parsing', 1 / 400, 200_000],
    ['very slow output still queues the minimum', 1 / 10, MIN_HIGH_WATERMARK],
    ['fast output is capped', 1 / 50_000, HIGH_WATERMARK],
  ])('%s', (_, msPerByte, high) => {
    expect(watermarksFor(msPerByte)).toEqual({ high, low: high / 2 });
  });
});
