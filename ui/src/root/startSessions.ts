import { outputBus } from '../bridge/outputBus';
import { useAppStore } from '../store';
import { trackSessions } from '../terminal/tracking';

let started: Promise<void> | null = null;

/** Restores the saved sessions once per page, listening to their output first. */
export function startSessions(): Promise<void> {
  // Listen before anything spawns, so no output of a respawned session is missed.
  started ??= outputBus.start().then(() => {
    trackSessions(outputBus, useAppStore.getState());
    return useAppStore.getState().init();
  });
  return started;
}
