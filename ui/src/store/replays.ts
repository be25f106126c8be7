// Taking over a session that outlived the page (a reload, a new window): its
// kept output, as the backend answers for it (pty_replay), into the output bus.
import { base64ToBytes, invoke } from '../bridge/bridge';
import { endingOf, outputBus, type OlderOutput } from '../bridge/outputBus';
import { FRESH_TAIL_BYTES } from '../bridge/screenCut';

interface Replay {
  bytes: Uint8Array;
  start: number;
  end?: number;
  exited?: unknown;
  code?: unknown;
  signal?: unknown;
}

/** A session's kept output, as much of it as `range` asks for. */
async function askReplay(id: string, range: { last?: number; from?: number; to?: number }): Promise<Replay> {
  const answer = await invoke<{ dataB64?: unknown; start?: unknown; end?: unknown; exited?: unknown; code?: unknown; signal?: unknown }>(
    'pty_replay',
    { id, ...range },
  );
  const bytes = typeof answer.dataB64 === 'string' ? base64ToBytes(answer.dataB64) : new Uint8Array();
  const end = typeof answer.end === 'number' ? answer.end : undefined;
  const start = typeof answer.start === 'number' ? answer.start : (end ?? bytes.length) - bytes.length;
  return { ...answer, bytes, start, end };
}

/**
 * Asks for a live session's newest output, as much as its last screen can
 * need, and hands it to the output bus the moment it comes: output that
 * comes after the answer must join it there. What came before is asked for
 * when a view wants the whole. Answers whether the session could be had.
 */
export function takeOver(id: string): Promise<boolean> {
  return askReplay(id, { last: FRESH_TAIL_BYTES }).then(
    (replay) => {
      const older = (): Promise<OlderOutput> =>
        askReplay(id, { from: 0, to: replay.start }).then(({ bytes, start, end }) => ({ bytes, start, end: end ?? start + bytes.length }));
      outputBus.adopt(id, replay.bytes, replay.exited === true ? endingOf(replay) : null, replay.end, older);
      return true;
    },
    () => false,
  );
}
