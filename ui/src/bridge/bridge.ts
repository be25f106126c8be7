// The one module that knows how the page reaches the backend. Everything else
// calls `invoke` and `listen`.
import { MachineRoutes } from './machineRoutes';

export type Unlisten = () => void;
type Handler = (payload: unknown) => void;

interface WebKitReplyHandler {
  postMessage(message: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, WebKitReplyHandler | undefined> };
    __nolvi_bridge?: NolviBridge;
    // Called by the backend with a batch of [name, payload] pairs.
    __nolvi_deliver?: (batch: Array<[string, unknown]>) => void;
  }
}

export interface NolviBridge {
  invoke<T = unknown>(cmd: string, args?: Record<string, unknown> | ArrayBuffer | Uint8Array): Promise<T>;
  listen(event: string, handler: Handler): Promise<Unlisten>;
}

const listeners = new Map<string, Set<Handler>>();
const routes = new MachineRoutes();

function deliver(batch: Array<[string, unknown]>): void {
  for (const [name, payload] of batch) {
    const set = listeners.get(name);
    if (!set) continue;
    for (const handler of [...set]) {
      try {
        handler(payload);
      } catch (err) {
        // One faulty listener must not stop the others or the rest of the batch.
        console.error(err);
      }
    }
  }
}

function channel(): WebKitReplyHandler {
  const handler = window.webkit?.messageHandlers?.nolvi;
  if (!handler) throw new Error('the Nolvi backend is not attached to this page');
  return handler;
}

export async function invoke<T = unknown>(
  cmd: string,
  args: Record<string, unknown> | ArrayBuffer | Uint8Array = {},
): Promise<T> {
  const bytes = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
  const sent = bytes ? null : routes.route(cmd, args);
  // The backend answers {ok} or {err}; a rejection carries the error string itself.
  const answer = (await channel().postMessage({ cmd, args: sent, bytes })) as { ok: T } | { err: string };
  if ('err' in answer) throw answer.err;
  routes.learn(cmd, answer.ok);
  return answer.ok;
}

export async function listen(event: string, handler: Handler): Promise<Unlisten> {
  let set = listeners.get(event);
  if (!set) {
    set = new Set();
    listeners.set(event, set);
  }
  const entry: Handler = (payload) => handler(payload);
  set.add(entry);
  return () => {
    set?.delete(entry);
  };
}

/** Decodes standard Base64 into bytes. */
export function base64ToBytes(text: string): Uint8Array {
  const native = (Uint8Array as unknown as { fromBase64?: (s: string) => Uint8Array }).fromBase64;
  if (native) return native(text);
  const binary = atob(text);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

/** Encodes bytes as standard Base64 with padding. */
export function bytesToBase64(bytes: Uint8Array): string {
  const native = (bytes as unknown as { toBase64?: () => string }).toBase64;
  if (native) return native.call(bytes);
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

export function installBridge(): void {
  window.__nolvi_deliver = deliver;
  window.__nolvi_bridge = { invoke, listen };
}
