// @vitest-environment jsdom
import { backend, resetStore, workspace } from '../store/testing/fakeBackend';
import { useAppStore } from '../store';
import { sessionLabel, spawnHere, spawnInCwd, spawnOnMachine } from './spawnInCwd';
import type { SessionKind } from '../store/types';

vi.mock('../bridge/bridge', () => import('../store/testing/fakeBackend').then((m) => m.bridgeModule));

const state = () => useAppStore.getState();

beforeEach(() => resetStore(useAppStore));

describe('spawnInCwd', () => {
  it.each<[SessionKind, string, number, string]>([
    ['claude', '/home/u/api', 0, 'api / claude'],
    ['shell', '/home/u/api', 1, 'api / shell 2'],
    ['codex', '/home/u/api/', 2, 'api / codex 3'],
    ['shell', '', 0, '~ / shell'],
  ])('labels a %s in %j after %i others "%s"', (kind, folder, others, label) => {
    expect(sessionLabel(kind, folder, others)).toBe(label);
  });

  it('counts sessions of every kind and workspace in exactly that folder', async () => {
    useAppStore.setState({ workspaces: [workspace('ws:a'), workspace('ws:b')] });
    await state().spawn({ label: 'x', cwd: '/w/api', kind: 'claude', workspaceId: 'ws:b' });
    await state().spawn({ label: 'y', cwd: '/w/api/', kind: 'shell' });
    expect(await spawnInCwd('claude', '/w/api')).toBe('p3');
    expect(await spawnInCwd('shell', '/w/api')).toBe('p4');
    expect(backend.argsOf('pty_spawn').slice(2).map((a) => [a.label, a.cwd])).toEqual([
      ['api / claude 2', '/w/api'],
      ['api / shell 3', '/w/api'],
    ]);
  });

  it('spawnHere starts in the current folder', async () => {
    state().setCurrentCwd('/srv/web');
    expect(await spawnHere('shell')).toBe('p1');
    expect(state().sessions.p1).toMatchObject({ label: 'web / shell', cwd: '/srv/web' });
  });

  it('tells the user why a session could not start', async () => {
    backend.on('pty_spawn', () => {
      throw 'spawn failed: No such file or directory';
    });
    expect(await spawnInCwd('codex', '/w')).toBeNull();
    expect(backend.argsOf('dialog_message')).toEqual([
      {
        text: 'Failed to start codex:\n\nspawn failed: No such file or directory\n\nOpen a Shell and run "which codex" to check PATH.',
      },
    ]);
    expect(state().sessions).toEqual({});
  });
});

describe('spawnOnMachine', () => {
  it.each<[string, unknown, string]>([
    ['starts in the home folder of the account there', '/srv/home/me', '/srv/home/me'],
    ['starts where the machine puts it when its host cannot say', 'throw', ''],
  ])('%s', async (_, home, cwd) => {
    backend.on('default_cwd', (a) => {
      if (home === 'throw') throw 'the session host on build is too old to answer default_cwd';
      return a.machine === 'build' ? home : '/home/u';
    });
    expect(await spawnOnMachine('shell', 'build')).toBe('p1');
    expect(backend.argsOf('pty_spawn')[0]).toMatchObject({ machine: 'build', label: 'build / shell', cwd });
  });
});
