import { outputBus } from '../bridge/outputBus';
import { useAppStore } from '../store';
import { focusPane } from '../terminal/paneFocus';
import { trackSessions } from '../terminal/tracking';

let started: Promise<void> | null = null;

/** Restores the saved sessions once per page, listening to their output first; the active pane gets the keyboard. */
export function startSessions(): Promise<void> {
  // Listen before anything spawns, so no output of a respawned session is missed.
  started ??= outputBus
    .start()
    .then(() => {
      trackSessions(outputBus, useAppStore.getState());
      return useAppStore.getState().init();
    })
    .then(() => {
      // The window opens ready to type in: the active pane takes the keyboard
      // once its terminal shows, unless the user has gone elsewhere by then.
      const id = useAppStore.getState().activeId;
      if (id) focusPane(id);
    });
  return started;
}
