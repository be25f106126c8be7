// A session's kept output, as the backend answers for it (pty_replay).
import { base64ToBytes, invoke } from '../bridge/bridge';
import { FRESH_TAIL_BYTES } from '../bridge/screenCut';

export interface Replay {
  bytes: Uint8Array;
  start: number;
  end?: number;
  exited?: unknown;
  code?: unknown;
  signal?: unknown;
}

/** A session's kept output, as much of it as `range` asks for. */
export async function askReplay(id: string, range: { last?: number; from?: number; to?: number }): Promise<Replay> {
  const answer = await invoke<{ dataB64?: unknown; start?: unknown; end?: unknown; exited?: unknown; code?: unknown; signal?: unknown }>(
    'pty_replay',
    { id, ...range },
  );
  const bytes = typeof answer.dataB64 === 'string' ? base64ToBytes(answer.dataB64) : new Uint8Array();
  const end = typeof answer.end === 'number' ? answer.end : undefined;
  const start = typeof answer.start === 'number' ? answer.start : (end ?? bytes.length) - bytes.length;
  return { ...answer, bytes, start, end };
}

/** The newest output of a live session, as much as its last screen can need; null when it cannot be had. */
export function askTail(id: string): Promise<Replay | null> {
  return askReplay(id, { last: FRESH_TAIL_BYTES }).catch(() => null);
}
