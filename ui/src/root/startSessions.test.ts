// @vitest-environment jsdom
import { backend, emptyState } from '../store/testing/fakeBackend';
import { useAppStore } from '../store';
import { startSessions } from './startSessions';

const { heard, handlers } = vi.hoisted(() => ({
  heard: [] as string[],
  handlers: new Map<string, (payload: unknown) => void>(),
}));

vi.mock('../bridge/bridge', async () => {
  const { bridgeModule } = await import('../store/testing/fakeBackend');
  return {
    ...bridgeModule,
    invoke(cmd: string, args?: Record<string, unknown>) {
      heard.push(cmd);
      return bridgeModule.invoke(cmd, args);
    },
    async listen(event: string, handler: (payload: unknown) => void) {
      heard.push(`listen ${event}`);
      handlers.set(event, handler);
      return () => undefined;
    },
  };
});

it('listens to terminal output before asking the backend anything, then tracks the restored sessions', async () => {
  const live = { id: 'live-1', label: 'a', cwd: '/r', command: '/bin/bash', args: ['-l'] };
  backend.on('state_load', () => ({ ...emptyState(), sessions: [{ id: 'live-1', label: 'a', cwd: '/r', kind: 'shell' }] }));
  backend.on('pty_list', () => [live]);
  backend.on('pty_replay', () => ({ dataB64: '', exited: false }));
  backend.on('pty_resume', () => null);

  await Promise.all([startSessions(), startSessions()]);
  expect(heard.slice(0, 3)).toEqual(['listen pty:data', 'listen pty:exit', 'listen pty:gap']);
  const listens = heard.filter((name) => name.startsWith('listen '));
  expect(new Set(listens).size).toBe(listens.length);
  expect(backend.argsOf('state_load')).toHaveLength(1);
  expect(useAppStore.getState().sessions['live-1'].status).toBe('running');

  handlers.get('pty:exit')?.({ id: 'live-1' });
  expect(useAppStore.getState().sessions['live-1'].status).toBe('exited');
});
