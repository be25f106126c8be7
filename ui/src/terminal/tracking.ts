// Activity and exit of every session, tracked beside the output bus so that a
// session whose pane is not on screen (another workspace, never shown) goes
// idle, notifies and exits exactly like one that is.
import { type Activity, BurstTracker } from './activity';
import type { Ending, OutputBus } from '../bridge/outputBus';

export interface SessionReports {
  updateActivity(id: string, activity: Activity): void;
  markExited(id: string, ending: Ending): void;
}

/**
 * After the terminal of a session changes size its program redraws (a shell
 * its prompt, an agent its screen). Output this soon after is that redraw and
 * does not make the pane "working".
 */
export const REDRAW_MS = 300;
const redrawUntil = new Map<string, number>();

/** The session's terminal has just changed size. */
export function expectRedraw(id: string): void {
  redrawUntil.set(id, Date.now() + REDRAW_MS);
}

function isRedraw(id: string): boolean {
  const until = redrawUntil.get(id);
  if (until === undefined) return false;
  if (Date.now() < until) return true;
  redrawUntil.delete(id);
  return false;
}

/** Sessions whose output their view holds back while it catches up. */
const held = new Set<string>();
let holding: ((id: string) => void) | null = null;

/** The session's view paused (true) or resumed (false) its output. */
export function outputHeld(id: string, isHeld: boolean): void {
  if (isHeld) held.add(id);
  else held.delete(id);
  holding?.(id);
}

/** Starts tracking every session of `bus`; returns the way to stop. */
export function trackSessions(bus: OutputBus, reports: SessionReports): () => void {
  const bursts = new Map<string, BurstTracker>();
  const forget = (id: string) => {
    bursts.get(id)?.dispose();
    bursts.delete(id);
    held.delete(id);
  };
  holding = (id) => bursts.get(id)?.hold(held.has(id));
  const stop = bus.watch({
    chunk(id) {
      let burst = bursts.get(id);
      if (!burst) {
        burst = new BurstTracker((activity) => reports.updateActivity(id, activity));
        burst.hold(held.has(id));
        bursts.set(id, burst);
      }
      burst.chunk(!isRedraw(id));
    },
    exit(id, ending) {
      forget(id);
      reports.markExited(id, ending);
    },
    clear: forget,
  });
  return () => {
    stop();
    holding = null;
    for (const id of [...bursts.keys()]) forget(id);
  };
}
