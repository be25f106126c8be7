// @vitest-environment jsdom
import { backend, resetStore } from '../store/testing/fakeBackend';
import { useAppStore, type MachineStatus } from '../store';
import { closeWindow, KEEP_QUESTION_TITLE, keepQuestion, quitEndingSessions, quitQuestion } from './closing';

vi.mock('../bridge/bridge', () => import('../store/testing/fakeBackend').then((m) => m.bridgeModule));

const store = useAppStore;
const state = () => store.getState();
const commands = () => backend.calls.map((c) => c.cmd).filter((cmd) => cmd === 'pty_kill_all' || cmd === 'window_close' || cmd === 'dialog_ask');

beforeEach(() => {
  resetStore(store);
  backend.on('window_close', () => null);
  backend.on('pty_kill_all', () => null);
});
afterEach(() => vi.restoreAllMocks());

async function running(n: number) {
  for (let i = 0; i < n; i++) await state().spawn({ label: `s${i}`, cwd: '/r', kind: 'shell' });
}

describe('closing the window', () => {
  it.each<[string, number, 'keep' | 'end' | undefined, boolean | null, string[], 'keep' | 'end' | undefined]>([
    ['nothing running: it just closes', 0, undefined, null, ['window_close'], undefined],
    ['the first time, kept', 2, undefined, true, ['dialog_ask', 'window_close'], 'keep'],
    ['the first time, ended', 2, undefined, false, ['dialog_ask', 'pty_kill_all', 'window_close'], 'end'],
    ['kept, as set', 1, 'keep', null, ['window_close'], 'keep'],
    ['ended, as set', 1, 'end', null, ['pty_kill_all', 'window_close'], 'end'],
  ])('%s', async (_name, n, setting, answer, expected, remembered) => {
    await running(n);
    if (setting) state().updateSettings({ whenClosing: setting });
    backend.on('dialog_ask', () => answer);
    await closeWindow(store);
    expect(commands()).toEqual(expected);
    expect(state().settings.whenClosing).toBe(remembered);
    if (answer !== null) {
      expect(backend.argsOf('dialog_ask')).toEqual([{ question: keepQuestion(n), title: KEEP_QUESTION_TITLE }]);
      // Saved before the window was told to close.
      const saveAt = backend.calls.findLastIndex((c) => c.cmd === 'state_save');
      expect(saveAt).toBeLessThan(backend.calls.findIndex((c) => c.cmd === 'window_close'));
      expect((backend.lastSaved().settings as { whenClosing?: string }).whenClosing).toBe(remembered);
    }
  });

  it('asks in words that count the sessions', () => {
    expect(keepQuestion(1)).toMatch(/^1 session is running\. Keep it running in the background/);
    expect(keepQuestion(3)).toMatch(/^3 sessions are running\. Keep them running/);
    expect(quitQuestion(1)).toBe('End 1 session and quit Nolvi?');
    expect(quitQuestion(4)).toBe('End 4 sessions and quit Nolvi?');
    expect(keepQuestion(3, [['gpu', 2]])).toMatch(/Settings can change it\.\n\n2 sessions on gpu keep running: gpu is not connected\.$/);
  });
});

describe('quit and end every session', () => {
  it.each<[string, number, boolean, string[]]>([
    ['confirmed', 2, true, ['pty_kill_all', 'window_close']],
    ['cancelled', 2, false, []],
    ['nothing running: no question', 0, false, ['pty_kill_all', 'window_close']],
  ])('%s', async (_name, n, answer, expected) => {
    await running(n);
    const asked = vi.spyOn(window, 'confirm').mockReturnValue(answer);
    await quitEndingSessions(store);
    expect(asked.mock.calls).toEqual(n > 0 ? [[quitQuestion(n)]] : []);
    expect(commands()).toEqual(expected);
  });

  it('ends the sessions on connected machines too, and says which keep running where their machine is out of reach', async () => {
    const machine = (name: string, state: MachineStatus['state']) => ({ machine: name, state, error: '', canInstall: false });
    store.setState({ machines: { build: machine('build', 'connected'), gpu: machine('gpu', 'reconnecting') } });
    await running(1);
    for (const on of ['build', 'build', 'gpu']) await state().spawn({ label: on, cwd: '', kind: 'shell', machine: on });
    backend.on('pty_kill', () => null);
    const asked = vi.spyOn(window, 'confirm').mockReturnValue(true);
    await quitEndingSessions(store);
    expect(asked.mock.calls).toEqual([['End 3 sessions and quit Nolvi?\n\n1 session on gpu keeps running: gpu is not connected.']]);
    expect(backend.argsOf('pty_kill')).toEqual([
      { id: 'p2', machine: 'build' },
      { id: 'p3', machine: 'build' },
    ]);
    expect(commands()).toEqual(['pty_kill_all', 'window_close']);
  });

  it('counts only sessions whose program runs', async () => {
    await running(3);
    state().markExited(state().order[0]);
    const asked = vi.spyOn(window, 'confirm').mockReturnValue(false);
    await quitEndingSessions(store);
    expect(asked).toHaveBeenCalledWith(quitQuestion(2));
  });
});
