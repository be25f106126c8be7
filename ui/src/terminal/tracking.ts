// Activity and exit of every session, tracked beside the output bus so that a
// session whose pane is not on screen (another workspace, never shown) goes
// idle, notifies and exits exactly like one that is.
import { type Activity, BurstTracker } from './activity';
import type { Ending, OutputBus } from '../bridge/outputBus';

export interface SessionReports {
  updateActivity(id: string, activity: Activity): void;
  markExited(id: string, ending: Ending): void;
}

/** Starts tracking every session of `bus`; returns the way to stop. */
export function trackSessions(bus: OutputBus, reports: SessionReports): () => void {
  const bursts = new Map<string, BurstTracker>();
  const forget = (id: string) => {
    bursts.get(id)?.dispose();
    bursts.delete(id);
  };
  const stop = bus.watch({
    chunk(id) {
      let burst = bursts.get(id);
      if (!burst) {
        burst = new BurstTracker((activity) => reports.updateActivity(id, activity));
        bursts.set(id, burst);
      }
      burst.chunk();
    },
    exit(id, ending) {
      forget(id);
      reports.markExited(id, ending);
    },
    clear: forget,
  });
  return () => {
    stop();
    for (const id of [...bursts.keys()]) forget(id);
  };
}
