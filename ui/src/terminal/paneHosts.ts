// Which element currently hosts each session's terminal. Layout views register
// empty hosts; the keepers move the long-lived terminal elements into them.

type Listener = () => void;

export class PaneHostRegistry {
  private readonly hosts = new Map<string, HTMLElement>();
  private readonly listeners = new Map<string, Set<Listener>>();

  set(id: string, element: HTMLElement): void {
    if (this.hosts.get(id) === element) return;
    this.hosts.set(id, element);
    this.notify(id);
  }

  /** Removes the registration only if that element is still the host; a stale clear does nothing. */
  clear(id: string, element: HTMLElement): void {
    if (this.hosts.get(id) !== element) return;
    this.hosts.delete(id);
    this.notify(id);
  }

  get(id: string): HTMLElement | null {
    return this.hosts.get(id) ?? null;
  }

  subscribe(id: string, listener: Listener): () => void {
    let set = this.listeners.get(id);
    if (!set) {
      set = new Set();
      this.listeners.set(id, set);
    }
    const entry: Listener = () => listener();
    set.add(entry);
    return () => {
      set.delete(entry);
      if (set.size === 0 && this.listeners.get(id) === set) this.listeners.delete(id);
    };
  }

  private notify(id: string): void {
    const set = this.listeners.get(id);
    if (set) for (const listener of [...set]) listener();
  }
}

export const paneHosts = new PaneHostRegistry();

/** Fired on the window after a terminal has moved into a new host. */
export const REHOSTED_EVENT = 'nolvi:pane-rehosted';
export const PARKING_ID = 'nolvi-pane-parking';
