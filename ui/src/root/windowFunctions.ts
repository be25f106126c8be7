// Functions the root publishes on the window while it is mounted: the
// sidebar's buttons open the root's views through them.
import { useEffect } from 'react';
import { closeWindow } from '../sessions/closing';
import { useAppStore } from '../store';
import type { ModalView } from './shortcuts';

declare global {
  interface Window {
    __nolvi_open_history?: () => void;
    __nolvi_open_usage?: () => void;
    __nolvi_open_settings?: () => void;
    __nolvi_open_shortcuts?: () => void;
    /** Called by the window when the user closes it: the page settles the sessions' fate, then closes it. */
    __nolvi_close_requested?: () => void;
    /** Present only under automation: makes the next render fail. */
    __nolvi_fail_render?: () => void;
  }
}

const PUBLISHED = {
  __nolvi_open_history: 'history',
  __nolvi_open_usage: 'usage',
  __nolvi_open_settings: 'settings',
  __nolvi_open_shortcuts: 'shortcuts',
} as const satisfies Record<string, ModalView>;

export function useWindowFunctions(openView: (view: ModalView) => void): void {
  useEffect(() => {
    const names = Object.keys(PUBLISHED) as Array<keyof typeof PUBLISHED>;
    for (const name of names) window[name] = () => openView(PUBLISHED[name]);
    window.__nolvi_close_requested = () => void closeWindow(useAppStore);
    return () => {
      for (const name of names) delete window[name];
      delete window.__nolvi_close_requested;
    };
  }, [openView]);
}
