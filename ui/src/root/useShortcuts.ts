import { useEffect } from 'react';
import { useAppStore } from '../store';
import { modalOpen } from '../terminal/paneFocus';
import { shortcutAction, type ModalView } from './shortcuts';

/**
 * One listener on the window, in the bubbling phase: keys that the focused
 * terminal consumes never reach it.
 */
export function useShortcuts(openView: (view: ModalView) => void): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      // An open modal view has the keyboard: nothing opens beneath it, and
      // its own Escape closes only itself.
      if (modalOpen()) return;
      const store = useAppStore.getState();
      const action = shortcutAction(event, store);
      if (!action) return;
      event.preventDefault();
      switch (action.type) {
        case 'toggleSidebar':
          return store.toggleSidebar();
        case 'openPaneSearch':
          return store.openSearch(action.id);
        case 'exitFocus':
          return store.exitFocus();
        case 'open':
          return openView(action.view);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [openView]);
}
