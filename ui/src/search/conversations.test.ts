import {
  conversationFilter,
  hitTime,
  isSearchable,
  mergeConversations,
  mergeHits,
  relativeTime,
  roleLabel,
  snippetParts,
  usageLine,
  type ConversationSummary,
  type SearchHit,
} from './conversations';

describe('relativeTime', () => {
  const now = Date.UTC(2025, 5, 20, 12);
  it.each([
    [0, ''],
    [now - 5_000, 'just now'],
    [now + 5_000, 'just now'],
    [now - 59_999, 'just now'],
    [now - 60_000, '1m ago'],
    [now - 90_000, '1m ago'],
    [now - 3_599_999, '59m ago'],
    [now - 3_600_000, '1h ago'],
    [now - 86_399_999, '23h ago'],
    [now - 86_400_000, '1d ago'],
    [now - 604_799_999, '6d ago'],
  ])('%d reads %j', (ms, text) => expect(relativeTime(ms, now)).toBe(text));

  it('shows a time eight days back as a locale date', () => {
    const then = now - 8 * 86_400_000;
    expect(relativeTime(then, now)).toBe(new Date(then).toLocaleDateString());
  });
});

it.each([
  ['user', 'claude', 'you'],
  ['assistant', 'claude', 'claude'],
  ['assistant', 'codex', 'codex'],
  ['summary', 'claude', 'summary'],
  [null, 'claude', ''],
] as const)('role %j of %s is labelled %j', (role, agent, label) => expect(roleLabel(role, agent)).toBe(label));

it.each([
  [null, ''],
  ['not a time', ''],
  ['2025-06-20T10:00:00.000Z', '2h ago'],
  ['2025-06-01T10:00:00.000Z', new Date(Date.UTC(2025, 5, 1, 10)).toLocaleDateString()],
])('hit time %j reads %j', (timestamp, text) => expect(hitTime(timestamp, Date.UTC(2025, 5, 20, 12))).toBe(text));

it.each([
  ['', false],
  ['a', false],
  ['a ', false],
  ['  a  ', false],
  ['ab', true],
  ['a b', true],
])('query %j is searchable: %s', (query, searchable) => expect(isSearchable(query)).toBe(searchable));

const summary = (session_id: string, first_message: string, cwd: string): ConversationSummary => ({
  agent: 'claude',
  session_id,
  cwd,
  project_dir: cwd.replace(/\//g, '-'),
  first_message,
  message_count: 3,
  modified_at_ms: 1,
  cost_usd: 0.456,
});

it('shows the usage of a conversation with two decimals, or an unknown cost as such', () => {
  expect(usageLine(summary('a', '', '/x'))).toBe('3 msg · $0.46');
  expect(usageLine({ ...summary('a', '', '/x'), agent: 'codex', cost_usd: null })).toBe('3 msg · $?');
});

describe('conversationFilter', () => {
  const list = [
    summary('a', 'Fix the Login page', '/home/u/web'),
    summary('b', 'write tests', '/srv/Payments/'),
    summary('c', '', '/home/u/web-tools'),
    { ...summary('d', 'deploy', '/srv/ops'), machine: 'gpu-box' },
  ];
  const filter = conversationFilter(list);

  it.each([
    ['', ['a', 'b', 'c', 'd']],
    ['   ', ['a', 'b', 'c', 'd']],
    ['login', ['a']],
    ['LOGIN', ['a']],
    ['payments', ['b']],
    ['web', ['a', 'c']],
    ['/home/u/web-', ['c']],
    ['tests ', []],
    [' tests', ['b']],
    ['nothing', []],
    ['GPU', ['d']],
  ])('%j keeps %j', (text, ids) => expect(filter(text).map((c) => c.session_id)).toEqual(ids));

  it('answers the list itself for a blank filter', () => {
    expect(filter(' ')).toBe(list);
  });
});

describe('snippetParts', () => {
  const marked = (text: string, query: string) =>
    snippetParts(text, query)
      .map((p) => (p.match ? `[${p.text}]` : p.text))
      .join('');
  it.each([
    ['Refactor the zebra parser', 'zebra', 'Refactor the [zebra] parser'],
    ['ZEBRA and zebra', 'Zebra', '[ZEBRA] and [zebra]'],
    ['zebrazebra', 'zebra', '[zebra][zebra]'],
    ['no match here', 'zebra', 'no match here'],
    ['a trailing space', 'ing ', 'a trail[ing ]space'],
    ['one letter', 'e', 'one letter'],
    // Lower-casing İ gives two characters: nothing can be marked safely.
    ['İstanbul zebra', 'zebra', 'İstanbul zebra'],
  ])('%j with %j reads %j', (text, query, expected) => expect(marked(text, query)).toBe(expected));
});

describe('mergeConversations', () => {
  const at = (session_id: string, modified_at_ms: number) => ({ ...summary(session_id, '', '/w'), modified_at_ms });

  it('lists every source newest first, each remote row marked with its machine', () => {
    const merged = mergeConversations([
      { value: [at('here-new', 30), at('here-old', 10)] },
      { machine: 'build', value: [at('build-new', 40), at('build-tie', 10)] },
      { machine: 'gpu', value: [] },
    ]);
    expect(merged.map((c) => [c.session_id, c.machine])).toEqual([
      ['build-new', 'build'],
      ['here-new', undefined],
      ['here-old', undefined],
      ['build-tie', 'build'],
    ]);
  });

  it('keeps the order of a single source', () => {
    const merged = mergeConversations([{ machine: 'build', value: [at('a', 1), at('b', 2)] }]);
    expect(merged.map((c) => [c.session_id, c.machine])).toEqual([['a', 'build'], ['b', 'build']]);
  });
});

describe('mergeHits', () => {
  const hit = (snippet: string, timestamp: string | null): SearchHit => ({
    agent: 'claude',
    project_dir: '-w',
    cwd: '/w',
    session_id: snippet,
    snippet,
    timestamp,
    role: 'user',
  });

  it("keeps each source's order and puts the later-written hit first between sources", () => {
    const merged = mergeHits([
      // This computer's newest conversation holds an older hit before a newer one.
      { value: [hit('h1', '2025-06-20T10:00:00Z'), hit('h2', '2025-06-20T11:00:00Z'), hit('h3', null)] },
      { machine: 'build', value: [hit('b1', '2025-06-20T10:30:00Z'), hit('b2', '2025-06-19T00:00:00Z')] },
    ]);
    expect(merged.map((h) => `${h.snippet}@${h.machine ?? ''}`)).toEqual(['b1@build', 'h1@', 'h2@', 'b2@build', 'h3@']);
  });

  it('answers nothing for no source', () => expect(mergeHits([])).toEqual([]));
});
