// WebKitGTK runs requestAnimationFrame callbacks when the compositor says a
// frame was shown. A compositor that holds those answers back (weston's
// headless back end does for a window it does not repaint; desktops may for a
// window on no output) stops every frame of the page, and xterm.js draws only
// in a frame: the pane then keeps output it never shows, and focus and
// re-hosting wait with it. Frames that have not come within FRAME_FALLBACK_MS
// run from a timer instead, so what arrives is drawn whatever the compositor.

/** How long a requested frame may keep the page waiting before a timer runs it. */
export const FRAME_FALLBACK_MS = 100;

/** The part of a window whose frames are kept coming. */
export interface FrameHost {
  requestAnimationFrame(callback: FrameRequestCallback): number;
  cancelAnimationFrame(handle: number): void;
  setTimeout(task: () => void, ms: number): number;
  clearTimeout(handle: number): void;
  performance: { now(): number };
}

/**
 * Replaces the host's requestAnimationFrame: callbacks requested before a frame
 * run together at the compositor's frame, or after FRAME_FALLBACK_MS when it
 * does not come, whichever is first.
 */
export function keepFramesComing(host: FrameHost): void {
  const requestFrame = host.requestAnimationFrame.bind(host);
  const cancelFrame = host.cancelAnimationFrame.bind(host);
  let due = new Map<number, FrameRequestCallback>();
  let lastHandle = 0;
  let frame: number | null = null;
  let timer: number | null = null;

  const run = (time: number) => {
    if (frame !== null) cancelFrame(frame);
    if (timer !== null) host.clearTimeout(timer);
    frame = timer = null;
    const callbacks = due;
    due = new Map();
    for (const callback of callbacks.values()) {
      try {
        callback(time);
      } catch (error) {
        // As with the page's own frames: one failing callback does not stop the rest.
        queueMicrotask(() => {
          throw error;
        });
      }
    }
  };

  host.requestAnimationFrame = (callback) => {
    due.set(++lastHandle, callback);
    if (frame === null) {
      frame = requestFrame((time) => {
        frame = null;
        run(time);
      });
      timer = host.setTimeout(() => {
        timer = null;
        run(host.performance.now());
      }, FRAME_FALLBACK_MS);
    }
    return lastHandle;
  };
  host.cancelAnimationFrame = (handle) => {
    due.delete(handle);
  };
}
