// @vitest-environment jsdom
import { backend, resetStore } from '../store/testing/fakeBackend';
import { useAppStore } from '../store';
import { applyPaneState, startAgentStatus, type PaneStatePayload } from './agentStatus';
import { notifyIdle, notifyNeedsInput } from '../bridge/notify';
import { dotLook } from './status';
import type { MachineStatus } from '../store';

vi.mock('../bridge/bridge', () => import('../store/testing/fakeBackend').then((m) => m.bridgeModule));
vi.mock('../bridge/notify', () => ({ notifyIdle: vi.fn(async () => undefined), notifyNeedsInput: vi.fn(async () => undefined) }));

const store = useAppStore;
const state = () => store.getState();
const CONVERSATION = '7d3c1a2b-0e4f-4a5b-9c6d-8e7f6a5b4c3d';

/** What the hook folder holds per pane; the poll reads it, a push delivers it at once. */
let files: Record<string, PaneStatePayload>;
let stop: () => void;

function write(id: string, payload: PaneStatePayload, push = true) {
  files[id] = { id, activity: null, session_id: null, ...payload };
  if (push) applyPaneState(store, files[id], true);
}

beforeEach(async () => {
  vi.useFakeTimers({ now: 100_000 });
  resetStore(store);
  vi.mocked(notifyIdle).mockClear();
  vi.mocked(notifyNeedsInput).mockClear();
  files = {};
  backend.on('read_pane_state', (a) => files[a.paneId as string] ?? null);
  await state().spawn({ label: 'api / claude', cwd: '/r', kind: 'claude' });
  await state().spawn({ label: 'web / claude', cwd: '/w', kind: 'claude' });
  stop = startAgentStatus(store);
});
afterEach(() => {
  stop();
  vi.useRealTimers();
});

describe('agent status', () => {
  it('a question notifies once, counts in the window title, and ends with the turn', async () => {
    const asked = Date.now();
    write('p1', { state: 'needs_input', since_ms: asked, detail: 'Permission needed: Running: rm -r build', activity: 'Running: rm -r build' });
    expect(vi.mocked(notifyNeedsInput).mock.calls).toEqual([['api / claude', 'Permission needed: Running: rm -r build', false]]);
    expect(document.title).toBe('(1) Nolvi');
    expect(state().sessions.p1.currentActivity).toBe('Running: rm -r build');

    // The poll finds the same file, and the reminder keeps the question's time.
    await vi.advanceTimersByTimeAsync(1200);
    write('p1', { state: 'needs_input', since_ms: asked, detail: 'Claude needs your permission to use Bash' });
    expect(notifyNeedsInput).toHaveBeenCalledTimes(1);

    write('p1', { state: 'working', since_ms: asked + 3000, detail: '' });
    expect(document.title).toBe('Nolvi');
    vi.setSystemTime(asked + 9000);
    write('p1', { state: 'done', since_ms: asked + 9000, detail: '' });
    await vi.advanceTimersByTimeAsync(2400);
    expect(vi.mocked(notifyIdle).mock.calls).toEqual([['api / claude', '/r', false]]);
    expect(notifyNeedsInput).toHaveBeenCalledTimes(1);
  });

  it('a question found only by the poll still counts and notifies', async () => {
    write('p2', { state: 'needs_input', since_ms: Date.now(), detail: 'Claude is waiting for your input' }, false);
    expect(document.title).toBe('Nolvi');
    await vi.advanceTimersByTimeAsync(1200);
    expect(document.title).toBe('(1) Nolvi');
    expect(notifyNeedsInput).toHaveBeenCalledTimes(1);
  });

  it('a finished turn stands out until the pane is focused', () => {
    state().setActive('p2');
    state().updateActivity('p1', 'idle');
    write('p1', { state: 'working', since_ms: Date.now(), detail: '' });
    vi.setSystemTime(Date.now() + 6000);
    write('p1', { state: 'done', since_ms: Date.now(), detail: '' });
    expect(dotLook(state().sessions.p1)).toBe('done');
    // Reported again: still unseen, and not announced twice.
    write('p1', { state: 'done', since_ms: Date.now() + 1, detail: '' });
    expect(notifyIdle).toHaveBeenCalledTimes(1);
    state().setActive('p1');
    expect(dotLook(state().sessions.p1)).toBe('idle');
  });

  it('the pane takes the conversation its hooks name, and saves it', () => {
    const saves = backend.argsOf('state_save').length;
    write('p1', { state: null, session_id: CONVERSATION });
    expect(state().sessions.p1.claudeSessionId).toBe(CONVERSATION);
    expect(backend.argsOf('state_save').length).toBe(saves + 1);
  });

  it.each<[string, Array<[PaneStatePayload['state'], number]>, number, number | undefined, boolean]>([
    // [case, reports as (state, ms after the pane started), ms after start the turn ends, minimum burst, notifies]
    ['a turn of 3 s in a pane of 10 s', [['working', 7000]], 10_000, undefined, true],
    ['a turn shorter than the minimum burst', [['working', 8500]], 10_000, undefined, false],
    ['a turn under a longer minimum burst', [['working', 7000]], 10_000, 5000, false],
    ['a first turn in a pane of 3 s', [['working', 0]], 3000, undefined, false],
    ['a turn whose start was not seen', [], 10_000, undefined, false],
    ['a turn with a question in it, counted from its start', [['working', 5000], ['needs_input', 6000], ['working', 6500]], 7500, undefined, true],
  ])('a turn the hooks report notifies by the burst rule: %s', (_name, reports, endsAt, minimum, notifies) => {
    const started = Date.now();
    if (minimum !== undefined) state().updateSettings({ notifyBurstMs: minimum });
    for (const [phase, at] of reports) {
      vi.setSystemTime(started + at);
      write('p1', { state: phase, since_ms: started + at, detail: '' });
    }
    vi.setSystemTime(started + endsAt);
    write('p1', { state: 'done', since_ms: started + endsAt, detail: '' });
    expect(vi.mocked(notifyIdle).mock.calls).toEqual(notifies ? [['api / claude', '/r', false]] : []);
  });

  it('a pane that reports its turns is not announced by the silence rule', () => {
    write('p1', { state: 'working', since_ms: Date.now(), detail: '' });
    state().updateActivity('p1', 'working');
    vi.advanceTimersByTime(10_000);
    state().updateActivity('p1', 'idle');
    expect(notifyIdle).not.toHaveBeenCalled();
  });

  it('a pane whose files came by push is left to the pushes; the others are still polled', async () => {
    write('p1', { state: 'working', since_ms: Date.now(), detail: '' });
    write('p2', { state: 'working', since_ms: Date.now(), detail: '' }, false);
    const asked = (cmd: string) => backend.argsOf(cmd).map((a) => a.paneId ?? a.sessionId);
    const stats = () => backend.argsOf('claude_session_stats').map((a) => a.sessionId);
    const conversations = { p1: state().sessions.p1.claudeSessionId, p2: state().sessions.p2.claudeSessionId };

    backend.calls = [];
    await vi.advanceTimersByTimeAsync(1200);
    expect(asked('read_pane_state')).toEqual(['p2']);
    await state().refreshActivityLabels();
    expect(asked('read_pane_activity')).toEqual(['p2']);
    await state().syncClaudeSessions();
    expect(asked('read_active_session')).toEqual(['p2']);
    // A pushed pane at work is still measured; at rest, only when its turn ends.
    await state().refreshStats();
    expect(stats()).toEqual([conversations.p1, conversations.p2]);
    backend.calls = [];
    write('p1', { state: 'done', since_ms: Date.now(), detail: '' });
    await state().refreshStats();
    expect(stats()).toEqual([conversations.p1, conversations.p2]);
  });

  it('once a push shows the watch works, a pane is read once more, then left to the pushes', async () => {
    write('p2', { state: 'done', since_ms: Date.now(), detail: 'written before the pane was known' }, false);
    backend.emit('pane:state', { ...files.p1, id: 'p1', state: 'working', since_ms: Date.now() });
    backend.calls = [];
    await vi.advanceTimersByTimeAsync(1200);
    expect(backend.argsOf('read_pane_state').map((a) => a.paneId)).toEqual(['p2']);
    expect(state().sessions.p2.agent?.detail).toBe('written before the pane was known');
    backend.calls = [];
    await vi.advanceTimersByTimeAsync(2400);
    expect(backend.argsOf('read_pane_state')).toEqual([]);
  });

  it('a pane of another machine is left to pushes once that machine’s watch pushes, and read again after an outage', async () => {
    const build = (state: MachineStatus['state']) => ({ machine: 'build', state, error: '', canInstall: false });
    store.setState({ machines: { build: build('connected') } });
    backend.on('ensure_nolvi_hook_settings', () => '/srv/.claude/nolvi/hook-settings.json');
    await state().spawn({ label: 'far / claude', cwd: '', kind: 'claude', machine: 'build' });
    const polled = async () => {
      backend.calls = [];
      await vi.advanceTimersByTimeAsync(1200);
      return backend.argsOf('read_pane_state').map((a) => a.paneId);
    };
    write('p2', { state: 'working', since_ms: Date.now(), detail: '' }, false);
    // This machine's watch says nothing of that one's.
    backend.emit('pane:state', { id: 'p1', state: 'working', since_ms: Date.now() });
    expect(await polled()).toEqual(['p2', 'p3']);
    write('p3', { machine: 'build', state: 'needs_input', since_ms: Date.now(), detail: 'Approve?' }, false);
    backend.emit('pane:state', files.p3);
    expect(state().sessions.p3.agent).toMatchObject({ state: 'needs_input', detail: 'Approve?' });
    expect(document.title).toBe('(1) Nolvi');
    expect(await polled()).toEqual([]);
    // Pushes made while it was out of reach never came.
    state().machineChanged(build('reconnecting'));
    state().machineChanged(build('connected'));
    expect(await polled()).toEqual(['p3']);
    expect(await polled()).toEqual([]);
  });

  it('a pane whose files first come by push has its figures asked once, though no turn has begun', () => {
    backend.calls = [];
    write('p1', { state: null, session_id: state().sessions.p1.claudeSessionId ?? null });
    write('p1', { state: null, session_id: state().sessions.p1.claudeSessionId ?? null, activity: 'x' });
    expect(backend.argsOf('claude_session_stats')).toEqual([{ cwd: '/r', sessionId: state().sessions.p1.claudeSessionId }]);
  });

  it('reports for shells and unknown panes are ignored', async () => {
    await state().spawn({ label: 'sh', cwd: '/r', kind: 'shell' });
    write('p3', { state: 'needs_input', since_ms: Date.now(), detail: 'x' });
    write('nobody', { state: 'needs_input', since_ms: Date.now(), detail: 'x' });
    expect(state().sessions.p3.agent).toBeUndefined();
    expect(document.title).toBe('Nolvi');
  });
});
