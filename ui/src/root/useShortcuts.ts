import { useEffect } from 'react';
import { useAppStore } from '../store';
import { findShortcut } from './shortcuts';

/**
 * One listener on the window, in the bubbling phase: keys that the focused
 * terminal consumes never reach it.
 */
export function useShortcuts(): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const state = useAppStore.getState();
      const shortcut = findShortcut(event, state);
      if (!shortcut) return;
      event.preventDefault();
      shortcut.perform(state);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}
