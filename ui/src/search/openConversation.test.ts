// @vitest-environment jsdom
import { backend, resetStore } from '../store/testing/fakeBackend';
import { useAppStore } from '../store';
import { forgetMachineHooks } from '../store/machineHooks';
import { folderGoneElsewhere, folderGoneQuestion, openConversation } from './openConversation';

vi.mock('../bridge/bridge', () => import('../store/testing/fakeBackend').then((m) => m.bridgeModule));

const state = () => useAppStore.getState();

beforeEach(() => resetStore(useAppStore));

it('focuses and maximises the pane that already runs the conversation', async () => {
  await state().spawn({ label: 'a', cwd: '/w/api', kind: 'claude', claudeSessionId: 'c-1' });
  await state().spawn({ label: 'b', cwd: '/w/api', kind: 'claude', claudeSessionId: 'c-2' });
  const close = vi.fn();
  await openConversation({ session_id: 'c-1', cwd: '/w/api' }, close);
  expect(close).toHaveBeenCalledTimes(1);
  expect(state()).toMatchObject({ activeId: 'p1', focusMode: 'maximized', focusId: 'p1' });
  expect(backend.argsOf('pty_spawn')).toHaveLength(2);
});

it('starts a Claude pane that resumes the conversation in its folder, maximised', async () => {
  backend.on('claude_session_exists', () => true);
  await state().spawn({ label: 'other', cwd: '/w', kind: 'shell' });
  const close = vi.fn();
  await openConversation({ session_id: 'c-9', cwd: '/w/api/' }, close);
  expect(close).toHaveBeenCalledTimes(1);
  const spawned = backend.argsOf('pty_spawn').at(-1)!;
  expect(spawned).toMatchObject({ label: 'api / resumed', cwd: '/w/api/', command: 'claude' });
  expect((spawned.args as string[]).slice(0, 2)).toEqual(['--resume', 'c-9']);
  expect(state()).toMatchObject({ activeId: 'p2', focusMode: 'maximized', focusId: 'p2' });
});

it('looks only at the panes of the active workspace', async () => {
  await state().spawn({ label: 'a', cwd: '/w', kind: 'claude', claudeSessionId: 'c-1' });
  state().addWorkspace('Second');
  await openConversation({ session_id: 'c-1', cwd: '/w' }, () => undefined);
  expect(backend.argsOf('pty_spawn')).toHaveLength(2);
  expect(state().sessions[state().activeId!].label).toBe('w / resumed');
});

it('leaves nothing started and says nothing when the pane cannot start', async () => {
  backend.on('pty_spawn', () => {
    throw 'spawn failed: No such file or directory';
  });
  const close = vi.fn();
  await openConversation({ session_id: 'c-1', cwd: '/w' }, close);
  expect(close).toHaveBeenCalledTimes(1);
  expect(state().sessions).toEqual({});
  expect(state().focusMode).toBe('grid');
  expect(backend.argsOf('dialog_message')).toEqual([]);
});

describe('a conversation whose folder is gone', () => {
  beforeEach(() => backend.on('folder_exists', (a) => a.path !== '/gone/api'));
  afterEach(() => vi.restoreAllMocks());

  it('says so before starting anything, and a cancel starts nothing', async () => {
    const asked = vi.spyOn(window, 'confirm').mockReturnValue(false);
    await openConversation({ session_id: 'c-1', cwd: '/gone/api' }, () => undefined);
    expect(asked).toHaveBeenCalledWith(folderGoneQuestion('/gone/api'));
    expect(backend.argsOf('dialog_open_folder')).toEqual([]);
    expect(backend.argsOf('pty_spawn')).toEqual([]);
  });

  it('continues in the folder the user chooses, the conversation copied there', async () => {
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    backend.on('dialog_open_folder', () => '/w/moved');
    backend.on('claude_copy_conversation', () => null);
    backend.on('claude_session_exists', (a) => a.cwd === '/w/moved');
    await openConversation({ session_id: 'c-1', cwd: '/gone/api' }, () => undefined);
    expect(backend.argsOf('claude_copy_conversation')).toEqual([{ fromCwd: '/gone/api', sessionId: 'c-1', toCwd: '/w/moved' }]);
    const spawned = backend.argsOf('pty_spawn').at(-1)!;
    expect(spawned).toMatchObject({ label: 'moved / resumed', cwd: '/w/moved' });
    expect((spawned.args as string[]).slice(0, 2)).toEqual(['--resume', 'c-1']);
  });

  it('starts nothing when no folder is chosen or the copy fails', async () => {
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    backend.on('dialog_open_folder', () => null);
    await openConversation({ session_id: 'c-1', cwd: '/gone/api' }, () => undefined);
    backend.on('dialog_open_folder', () => '/w/moved');
    backend.on('claude_copy_conversation', () => {
      throw 'copy failed: Permission denied';
    });
    await openConversation({ session_id: 'c-1', cwd: '/gone/api' }, () => undefined);
    expect(backend.argsOf('pty_spawn')).toEqual([]);
  });
});

describe("another machine's conversation", () => {
  it('resumes on that machine, asking it whether the folder and the conversation are there', async () => {
    backend.on('claude_session_exists', (a) => a.machine === 'build');
    backend.on('ensure_nolvi_hook_settings', (a) => (a.machine === 'build' ? '/srv/u/.claude/nolvi/hook-settings.json' : null));
    forgetMachineHooks('build');
    // The same conversation id in a pane of this computer is another conversation.
    await state().spawn({ label: 'here', cwd: '/w/api', kind: 'claude', claudeSessionId: 'c-1' });
    await openConversation({ machine: 'build', session_id: 'c-1', cwd: '/w/api' }, () => undefined);
    expect(backend.argsOf('folder_exists').at(-1)).toEqual({ path: '/w/api', machine: 'build' });
    expect(backend.argsOf('claude_session_exists').at(-1)).toEqual({ machine: 'build', cwd: '/w/api', sessionId: 'c-1' });
    const spawned = backend.argsOf('pty_spawn').at(-1)!;
    expect(spawned).toMatchObject({ machine: 'build', label: 'api / resumed', cwd: '/w/api', command: 'claude' });
    // With the hooks of that machine.
    expect(spawned.args).toEqual(['--resume', 'c-1', '--settings', '/srv/u/.claude/nolvi/hook-settings.json']);
    expect(state()).toMatchObject({ activeId: 'p2', focusMode: 'maximized' });
    expect(state().sessions.p2.machine).toBe('build');
  });

  it('says its folder is gone there, and starts nothing', async () => {
    backend.on('folder_exists', (a) => a.machine !== 'build');
    await openConversation({ machine: 'build', session_id: 'c-1', cwd: '/gone' }, () => undefined);
    expect(backend.argsOf('dialog_message')).toEqual([{ text: folderGoneElsewhere('/gone', 'build') }]);
    expect(backend.argsOf('dialog_open_folder')).toEqual([]);
    expect(backend.argsOf('pty_spawn')).toEqual([]);
  });
});
