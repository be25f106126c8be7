// What programs in panes announce about themselves (window title, progress)
// while they run. Kept apart from the app store on purpose: none of it is
// saved, and a spinner in a title must not re-render anything but its toolbar.
import { useSyncExternalStore } from 'react';
import type { PaneTerminal } from './paneTerminal';

/** Progress as OSC 9;4 reports it. */
export interface PaneProgress {
  /** 1 normal, 2 error, 3 indeterminate, 4 paused. */
  state: 1 | 2 | 3 | 4;
  /** Percent, 0 to 100. */
  value: number;
}

class PaneSignal<T> {
  private readonly values = new Map<string, T>();
  private readonly listeners = new Map<string, Set<() => void>>();

  get(id: string): T | undefined {
    return this.values.get(id);
  }

  set(id: string, value: T | undefined): void {
    if (this.values.get(id) === value) return;
    if (value === undefined) this.values.delete(id);
    else this.values.set(id, value);
    for (const listener of this.listeners.get(id) ?? []) listener();
  }

  subscribe(id: string, listener: () => void): () => void {
    let set = this.listeners.get(id);
    if (!set) this.listeners.set(id, (set = new Set()));
    set.add(listener);
    return () => {
      set.delete(listener);
      if (set.size === 0) this.listeners.delete(id);
    };
  }

  use(id: string): T | undefined {
    return useSyncExternalStore(
      (listener) => this.subscribe(id, listener),
      () => this.get(id),
    );
  }
}

export const paneTitles = new PaneSignal<string>();
/** The live terminal of each pane that has one. */
export const paneTerminals = new PaneSignal<PaneTerminal>();
export const paneProgress = new PaneSignal<PaneProgress>();
