import { EVERYWHERE, THIS_COMPUTER, gather, sourcesFor, unansweredText } from './gather';
import { backend } from './testing/fakeBackend';
import type { MachineStatus } from './types';

vi.mock('../bridge/bridge', () => import('./testing/fakeBackend').then((m) => m.bridgeModule));

const status = (machine: string, state: MachineStatus['state'], error = ''): MachineStatus => ({
  machine,
  state,
  error,
  canInstall: false,
});

const machines = {
  build: status('build', 'connected'),
  gpu: status('gpu', 'failed', 'The host key of gpu is not known yet.'),
  laptop: status('laptop', 'reconnecting'),
  vm: status('vm', 'connecting'),
};

describe('sourcesFor', () => {
  it.each([
    [
      'everywhere',
      EVERYWHERE,
      [null, 'build'],
      ['The host key of gpu is not known yet.', 'laptop: reconnecting…', 'vm: connecting…'],
    ],
    ['this computer', THIS_COMPUTER, [null], []],
    ['a connected machine', 'build', ['build'], []],
    ['a failed machine', 'gpu', [], ['The host key of gpu is not known yet.']],
    ['a machine no longer added', 'gone', [], ['gone: not added']],
  ])('asks %s', (_, where, ask, unanswered) => {
    const sources = sourcesFor(where, machines);
    expect(sources.ask).toEqual(ask);
    expect(unansweredText(sources.unanswered)).toEqual(unanswered);
  });

  it('says "not connected" of a failed machine without a reason', () => {
    expect(unansweredText(sourcesFor(EVERYWHERE, { x: status('x', 'failed') }).unanswered)).toEqual(['x: not connected']);
  });
});

describe('gather', () => {
  beforeEach(() => backend.reset());

  it("asks each source with its machine, and a machine's failure leaves the others' answers", async () => {
    backend.handlers.set('list_all_conversations', (args) => {
      if (args.machine === 'gpu') throw 'Command list_all_conversations not found';
      return [`from ${String(args.machine ?? 'here')}`];
    });
    const gathered = await gather<string[]>('list_all_conversations', {}, EVERYWHERE, {
      build: status('build', 'connected'),
      gpu: status('gpu', 'connected'),
      vm: status('vm', 'connecting'),
    });
    expect(gathered.answers).toEqual([{ value: ['from here'] }, { machine: 'build', value: ['from build'] }]);
    expect(unansweredText(gathered.unanswered)).toEqual([
      'vm: connecting…',
      'gpu: Command list_all_conversations not found',
    ]);
  });
});
