import type { AgentPhase, AgentState, SessionRecord } from '../store/types';
import {
  ANSWER_GRACE_MS,
  FRESH_MS,
  agentStateOf,
  announcement,
  dotLook,
  dotTitle,
  needsInputByWorkspace,
  needsInputCount,
  windowTitle,
  type DotLook,
} from './status';

const ASKED = 10_000;
const agent = (state: AgentPhase, seen = false, detail = ''): AgentState => ({ state, sinceMs: ASKED, detail, seen });
type Output = 'quiet' | 'drawing the question' | 'busy again';
const output: Record<Output, Pick<SessionRecord, 'activity' | 'busyStartedAt'>> = {
  quiet: { activity: 'idle', busyStartedAt: null },
  // The burst that draws a question starts before (or just after) it is asked.
  'drawing the question': { activity: 'working', busyStartedAt: ASKED - 2000 },
  'busy again': { activity: 'working', busyStartedAt: ASKED + ANSWER_GRACE_MS + 1 },
};

describe('dotLook', () => {
  it.each<[string, AgentState | null, Output, DotLook]>([
    ['no hooks, quiet', null, 'quiet', 'idle'],
    ['no hooks, output', null, 'busy again', 'working'],
    ['working, output', agent('working'), 'busy again', 'working'],
    ['working but silent (interrupted)', agent('working'), 'quiet', 'idle'],
    ['a question, quiet', agent('needs_input'), 'quiet', 'needs_input'],
    ['a question while it is drawn', agent('needs_input'), 'drawing the question', 'needs_input'],
    ['a question answered in the terminal', agent('needs_input'), 'busy again', 'working'],
    ['done, not yet seen', agent('done'), 'quiet', 'done'],
    ['done, not yet seen, output', agent('done'), 'busy again', 'done'],
    ['done and seen', agent('done', true), 'quiet', 'idle'],
    ['failed, not yet seen', agent('failed'), 'quiet', 'failed'],
    ['failed and seen', agent('failed', true), 'busy again', 'working'],
    ['ended', agent('ended'), 'quiet', 'idle'],
    ['Codex idle', agent('idle'), 'quiet', 'idle'],
  ])('%s', (_, reported, out, look) => {
    expect(dotLook({ status: 'running', ...output[out], agent: reported })).toBe(look);
  });

  it('an exited pane is exited whatever its agent last said', () => {
    expect(dotLook({ status: 'exited', ...output.quiet, agent: agent('needs_input') })).toBe('exited');
  });
});

describe('dotTitle', () => {
  it.each<[AgentState | null, Output, string | null, string]>([
    [agent('needs_input', false, 'Permission needed: Running: rm -r build'), 'quiet', null, 'Permission needed: Running: rm -r build'],
    [agent('needs_input'), 'quiet', null, 'Needs your input'],
    [agent('done', false, 'All tests pass.'), 'quiet', null, 'Done: All tests pass.'],
    [agent('failed', false, 'rate_limit'), 'quiet', null, 'Failed: rate_limit'],
    [agent('working'), 'busy again', 'Reading src/main.rs', 'Reading src/main.rs'],
    [null, 'busy again', null, 'working'],
    [null, 'quiet', null, 'idle'],
  ])('%j with %s output', (reported, out, currentActivity, title) => {
    expect(dotTitle({ status: 'running', ...output[out], agent: reported, currentActivity })).toBe(title);
  });
});

describe('counts of panes waiting for the user', () => {
  const pane = (workspaceId: string, state: AgentPhase | null, status: 'running' | 'exited' = 'running') =>
    ({ workspaceId, status, ...output.quiet, agent: state ? agent(state) : null }) as SessionRecord;
  const sessions = {
    a: pane('ws:1', 'needs_input'),
    b: pane('ws:1', 'needs_input'),
    c: pane('ws:2', 'needs_input'),
    d: pane('ws:2', 'done'),
    e: pane('ws:3', 'needs_input', 'exited'),
    f: pane('ws:3', null),
  };

  it('counts per workspace, in all and in one', () => {
    expect(needsInputByWorkspace({ sessions })).toEqual({ 'ws:1': 2, 'ws:2': 1 });
    expect(needsInputCount({ sessions })).toBe(3);
    expect(needsInputCount({ sessions }, 'ws:2')).toBe(1);
    expect(needsInputCount({ sessions }, 'ws:3')).toBe(0);
  });

  it.each([
    [0, 'Nolvi'],
    [2, '(2) Nolvi'],
  ])('the window title for %i is %j', (n, title) => expect(windowTitle(n)).toBe(title));
});

describe('announcement', () => {
  const now = ASKED + 1000;
  it.each<[string, AgentState | null, AgentState | null, number, string | null]>([
    ['a new question', agent('working'), agent('needs_input'), now, 'needs_input'],
    ['the first report is a question', null, agent('needs_input'), now, 'needs_input'],
    ['the reminder of the same question', agent('needs_input'), { ...agent('needs_input'), detail: 'again' }, now, null],
    ['a finished turn', agent('working'), agent('done'), now, 'done'],
    ['the same turn reported twice', agent('done'), { ...agent('done'), sinceMs: ASKED + 5 }, now, null],
    ['an old file found by a poll', null, agent('needs_input'), ASKED + FRESH_MS + 1, null],
    ['back to work', agent('needs_input'), agent('working'), now, null],
    ['a failure', agent('working'), agent('failed'), now, null],
    ['forgotten', agent('working'), null, now, null],
  ])('%s', (_, before, after, at, expected) => {
    expect(announcement(before, after, at)).toBe(expected);
  });
});

describe('agentStateOf', () => {
  it.each<[object, AgentState | undefined]>([
    [{ state: 'needs_input', since_ms: 5, detail: 'q' }, { state: 'needs_input', sinceMs: 5, detail: 'q', seen: false }],
    [{ state: 'done', since_ms: null, detail: null }, { state: 'done', sinceMs: 0, detail: '', seen: false }],
    [{ state: null }, undefined],
    [{ state: 'sleeping' }, undefined],
    [{}, undefined],
  ])('%j', (payload, expected) => expect(agentStateOf(payload)).toEqual(expected));
});
