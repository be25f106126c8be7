import { describe, expect, it } from 'vitest';
import { MachineRoutes } from './machineRoutes';

describe('MachineRoutes', () => {
  const routes = new MachineRoutes();
  routes.learn('pty_spawn', { id: 'r1', label: 'x', machine: 'build' });
  routes.learn('pty_list', [{ id: 'r2', machine: 'gpu' }, { id: 'l1' }, null, 'junk']);
  routes.learn('state_load', { id: 'r3', machine: 'elsewhere' });

  it.each([
    ['pty_write', { id: 'r1', dataB64: 'YQ==' }, { id: 'r1', dataB64: 'YQ==', machine: 'build' }],
    ['read_pane_state', { paneId: 'r2' }, { paneId: 'r2', machine: 'gpu' }],
    ['pty_write', { id: 'l1', dataB64: '' }, { id: 'l1', dataB64: '' }],
    ['pty_write', { id: 'r3' }, { id: 'r3' }],
    ['git_repo_info', { id: 'r1', cwd: '/' }, { id: 'r1', cwd: '/' }],
    ['pty_spawn', { label: 'new', machine: 'other' }, { label: 'new', machine: 'other' }],
    ['pty_kill', { id: 'r1', machine: '' }, { id: 'r1', machine: '' }],
  ])('%s %j goes with %j', (cmd, args, routed) => {
    expect(routes.route(cmd, args)).toEqual(routed);
  });
});
