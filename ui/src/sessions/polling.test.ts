// @vitest-environment jsdom
import type { AppStore } from '../store';
import { startPolling } from './polling';

const POLLS = ['refreshActivityLabels', 'syncClaudeSessions', 'syncCodexSessions', 'refreshProjectInfo', 'refreshStats'] as const;

function fakeStore() {
  const ops = Object.fromEntries(POLLS.map((name) => [name, vi.fn(async () => undefined)])) as Record<
    (typeof POLLS)[number],
    ReturnType<typeof vi.fn>
  >;
  return { ops, store: { getState: () => ops as unknown as AppStore } };
}

const counts = (ops: ReturnType<typeof fakeStore>['ops']) =>
  Object.fromEntries(POLLS.map((name) => [name, ops[name].mock.calls.length]));

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('startPolling', () => {
  it('runs four polls at once and each on its period', () => {
    const { ops, store } = fakeStore();
    const stop = startPolling(store);
    expect(counts(ops)).toEqual({
      refreshActivityLabels: 1,
      syncClaudeSessions: 0,
      syncCodexSessions: 1,
      refreshProjectInfo: 1,
      refreshStats: 1,
    });
    vi.advanceTimersByTime(12_000);
    expect(counts(ops)).toEqual({
      refreshActivityLabels: 1 + 10,
      syncClaudeSessions: 6,
      syncCodexSessions: 1 + 4,
      refreshProjectInfo: 1 + 2,
      refreshStats: 1 + 2,
    });
    stop();
    vi.advanceTimersByTime(60_000);
    expect(ops.refreshStats).toHaveBeenCalledTimes(3);
  });

  it('learns conversation ids when the window loses focus, hides or unloads', () => {
    const { ops, store } = fakeStore();
    const stop = startPolling(store);
    const visibility = vi.spyOn(document, 'visibilityState', 'get');
    window.dispatchEvent(new Event('blur'));
    window.dispatchEvent(new Event('beforeunload'));
    visibility.mockReturnValue('visible');
    document.dispatchEvent(new Event('visibilitychange'));
    visibility.mockReturnValue('hidden');
    document.dispatchEvent(new Event('visibilitychange'));
    expect(ops.syncClaudeSessions).toHaveBeenCalledTimes(3);
    stop();
    window.dispatchEvent(new Event('blur'));
    document.dispatchEvent(new Event('visibilitychange'));
    expect(ops.syncClaudeSessions).toHaveBeenCalledTimes(3);
    visibility.mockRestore();
  });
});
