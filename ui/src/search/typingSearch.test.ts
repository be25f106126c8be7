import type { SearchHit } from './conversations';
import { typingSearch, type SearchView } from './typingSearch';

const hit = (snippet: string): SearchHit => ({
  agent: 'claude',
  project_dir: '-p',
  cwd: '/p',
  session_id: 's',
  snippet,
  timestamp: null,
  role: 'user',
});

/** A search whose answers the test releases one by one. */
function harness() {
  const sent: Array<{ query: string; partial(hits: SearchHit[]): void; answer(hits: SearchHit[]): void; fail(): void }> =
    [];
  const views: SearchView[] = [];
  const search = typingSearch(
    (query, partial) =>
      new Promise((resolve, reject) => {
        sent.push({ query, partial, answer: resolve, fail: () => reject('superseded') });
      }),
    (view) => views.push(view),
  );
  const last = () => views.at(-1);
  return { search, sent, views, last };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

it('sends one search 180 ms after the last keystroke, with the text as typed', async () => {
  const { search, sent, last } = harness();
  search.type('he');
  vi.advanceTimersByTime(100);
  search.type('hel');
  vi.advanceTimersByTime(179);
  expect(sent).toHaveLength(0);
  search.type('hel ');
  vi.advanceTimersByTime(179);
  expect(sent).toHaveLength(0);
  vi.advanceTimersByTime(1);
  expect(sent.map((s) => s.query)).toEqual(['hel ']);
  expect(last()).toEqual({ loading: true });
  sent[0].answer([hit('hello')]);
  await vi.runAllTimersAsync();
  expect(last()).toEqual({ results: [hit('hello')], query: 'hel ', loading: false });
});

it.each(['h', ' h ', 'h ', ''])('clears the results at once and sends nothing for %j', async (text) => {
  const { search, sent, last } = harness();
  search.type(text);
  expect(last()).toEqual({ results: [], query: text, loading: false });
  await vi.runAllTimersAsync();
  expect(sent).toHaveLength(0);
});

it('cancels a waiting search when the text becomes too short', async () => {
  const { search, sent } = harness();
  search.type('ab');
  search.type('a');
  await vi.runAllTimersAsync();
  expect(sent).toHaveLength(0);
});

it('never lets an old answer replace a newer one', async () => {
  const { search, sent, views, last } = harness();
  search.type('ab');
  vi.advanceTimersByTime(180);
  search.type('abc');
  vi.advanceTimersByTime(180);
  sent[1].answer([hit('abc')]);
  await vi.runAllTimersAsync();
  sent[0].answer([hit('ab')]);
  await vi.runAllTimersAsync();
  expect(views.filter((v) => v.results)).toEqual([{ results: [hit('abc')], query: 'abc', loading: false }]);
  expect(last()?.loading).toBe(false);
});

it('shows an earlier answer while the newest is still running, and stays loading', async () => {
  const { search, sent, last } = harness();
  search.type('ab');
  vi.advanceTimersByTime(180);
  search.type('abc');
  vi.advanceTimersByTime(180);
  sent[0].answer([hit('ab')]);
  await vi.runAllTimersAsync();
  expect(last()).toEqual({ results: [hit('ab')], query: 'ab', loading: true });
});

it('keeps what is shown when a search fails, and stops loading only for the newest', async () => {
  const { search, sent, views, last } = harness();
  search.type('ab');
  vi.advanceTimersByTime(180);
  sent[0].answer([hit('ab')]);
  await vi.runAllTimersAsync();
  search.type('abc');
  vi.advanceTimersByTime(180);
  search.type('abcd');
  vi.advanceTimersByTime(180);
  sent[1].fail();
  await vi.runAllTimersAsync();
  expect(last()).toEqual({ loading: true });
  sent[2].fail();
  await vi.runAllTimersAsync();
  expect(last()).toEqual({ loading: false });
  expect(views.filter((v) => v.results)).toEqual([{ results: [hit('ab')], query: 'ab', loading: false }]);
});

it('drops answers to text that was cleared since, and everything after dispose', async () => {
  const { search, sent, last } = harness();
  search.type('ab');
  vi.advanceTimersByTime(180);
  search.type('a');
  sent[0].answer([hit('ab')]);
  await vi.runAllTimersAsync();
  expect(last()).toEqual({ results: [], query: 'a', loading: false });

  search.type('xy');
  vi.advanceTimersByTime(180);
  search.type('xyz');
  search.dispose();
  sent[1].answer([hit('xy')]);
  await vi.runAllTimersAsync();
  expect(sent).toHaveLength(2);
  expect(last()).toEqual({ loading: true });
});

it('shows what the first sources found while the others still search, then the whole answer', async () => {
  const { search, sent, views, last } = harness();
  search.type('ab');
  vi.advanceTimersByTime(180);
  sent[0].partial([hit('here')]);
  expect(last()).toEqual({ results: [hit('here')], query: 'ab', loading: true });
  sent[0].answer([hit('here'), hit('there')]);
  await vi.runAllTimersAsync();
  expect(last()).toEqual({ results: [hit('here'), hit('there')], query: 'ab', loading: false });

  // Partial results of older text are as stale as its answers.
  search.type('abc');
  vi.advanceTimersByTime(180);
  sent[1].answer([hit('abc')]);
  await vi.runAllTimersAsync();
  sent[0].partial([hit('late')]);
  search.type('x');
  sent[1].partial([hit('cleared')]);
  expect(views.some((v) => v.results?.some((h) => h.snippet === 'late' || h.snippet === 'cleared'))).toBe(false);
});
