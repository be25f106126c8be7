// @vitest-environment jsdom
import { Terminal } from '@xterm/xterm';
import { resetStore } from '../store/testing/fakeBackend';
import { useAppStore, type AgentPhase } from '../store';
import { parseAgentOsc, watchAgentOsc } from './agentOsc';

vi.mock('../bridge/bridge', () => import('../store/testing/fakeBackend').then((m) => m.bridgeModule));

const state = () => useAppStore.getState();
const osc = (body: string) => `\x1b]7501;${body}\x07`;

/** Writes to a terminal that is never opened: the parser runs without a screen. */
function write(term: Terminal, data: string): Promise<void> {
  return new Promise((resolve) => term.write(data, resolve));
}

describe('OSC 7501', () => {
  it.each<[string, AgentPhase | null | undefined]>([
    ['state=working:app=codex', 'working'],
    ['state=idle:app=codex', 'idle'],
    ['state=done:app=codex', 'done'],
    ['state=clear:app=codex', null],
    ['app=codex:state=done', 'done'],
    ['state=sleeping:app=codex', undefined],
    ['state=__proto__', undefined],
    ['garbage', undefined],
    ['', undefined],
  ])('%j announces %j', (body, phase) => expect(parseAgentOsc(body)).toBe(phase));

  it("drives a Codex pane's agent state and nothing else's", async () => {
    resetStore(useAppStore);
    const codex = await state().spawn({ label: 'x', cwd: '/', kind: 'codex' });
    const claude = await state().spawn({ label: 'c', cwd: '/', kind: 'claude' });
    const terms = [codex.id, claude.id].map((id) => {
      const term = new Terminal({ allowProposedApi: true });
      return { term, stop: watchAgentOsc(term, id) };
    });
    const [codexTerm, claudeTerm] = terms.map((t) => t.term);

    const seen: Array<AgentPhase | null> = [];
    for (const body of ['state=working:app=codex', 'state=idle:app=codex', 'state=done:app=codex', 'state=clear:app=codex']) {
      await write(codexTerm, `before${osc(body)}after`);
      seen.push(state().sessions[codex.id].agent?.state ?? null);
    }
    expect(seen).toEqual(['working', 'idle', 'done', null]);
    // The sequence is consumed: only the text around it reaches the screen.
    expect(codexTerm.buffer.active.getLine(0)?.translateToString(true)).toBe('beforeafter'.repeat(4));

    await write(claudeTerm, osc('state=working:app=codex'));
    expect(state().sessions[claude.id].agent).toBeUndefined();

    terms[0].stop();
    await write(codexTerm, osc('state=working:app=codex'));
    expect(state().sessions[codex.id].agent ?? null).toBeNull();
    terms.forEach((t) => t.term.dispose());
  });
});
