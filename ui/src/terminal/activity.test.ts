import { BurstTracker, IDLE_AFTER_MS } from './activity';

describe('BurstTracker', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function tracker() {
    const reports: string[] = [];
    return { reports, burst: new BurstTracker((a) => reports.push(a)) };
  }

  it('reports one start and one end per burst, however many chunks', () => {
    const { reports, burst } = tracker();
    for (let i = 0; i < 50; i++) {
      burst.chunk();
      vi.advanceTimersByTime(IDLE_AFTER_MS - 1);
    }
    expect(reports).toEqual(['working']);
    vi.advanceTimersByTime(1);
    expect(reports).toEqual(['working', 'idle']);
  });

  it('starts a new burst after the silence', () => {
    const { reports, burst } = tracker();
    burst.chunk();
    vi.advanceTimersByTime(IDLE_AFTER_MS);
    burst.chunk();
    vi.advanceTimersByTime(IDLE_AFTER_MS);
    expect(reports).toEqual(['working', 'idle', 'working', 'idle']);
  });

  it('stays working while its output is held back, and goes idle after the silence that follows', () => {
    const { reports, burst } = tracker();
    burst.chunk();
    burst.hold(true);
    vi.advanceTimersByTime(10 * IDLE_AFTER_MS);
    burst.chunk(); // output that came before the pause took effect
    vi.advanceTimersByTime(10 * IDLE_AFTER_MS);
    expect(reports).toEqual(['working']);
    burst.hold(false);
    vi.advanceTimersByTime(IDLE_AFTER_MS - 1);
    expect(reports).toEqual(['working']);
    vi.advanceTimersByTime(1);
    expect(reports).toEqual(['working', 'idle']);
  });

  it('reports nothing more once disposed', () => {
    const { reports, burst } = tracker();
    burst.chunk();
    burst.dispose();
    vi.advanceTimersByTime(10 * IDLE_AFTER_MS);
    expect(reports).toEqual(['working']);
  });
});
