import { useEffect } from 'react';
import { confirm } from '../bridge/dialogs';
import { bindingFor } from '../layout/keyMap';
import { quitEndingSessions } from '../sessions/closing';
import { spawnHere } from '../sessions/spawnInCwd';
import { useAppStore } from '../store';
import { focusPane, focusedPane, modalOpen } from '../terminal/paneFocus';
import { shortcutAction, type ModalView, type ShortcutAction } from './shortcuts';

/** Gives the keyboard to the pane that is active now, if any. */
function focusActive(): void {
  const id = useAppStore.getState().activeId;
  if (id) focusPane(id);
}

async function perform(action: ShortcutAction, openView: (view: ModalView) => void): Promise<void> {
  const store = useAppStore.getState();
  switch (action.type) {
    case 'toggleSidebar':
      return store.toggleSidebar();
    case 'openPaneSearch':
      return store.openSearch(action.id);
    case 'exitFocus':
      store.exitFocus();
      return focusActive();
    case 'open':
      return openView(action.view);
    case 'spawn': {
      const id = await spawnHere(action.kind);
      if (id) focusPane(id);
      return;
    }
    case 'close': {
      const label = store.sessions[action.id]?.label ?? '';
      if (!(await confirm(`Kill "${label}"?`))) return focusPane(action.id);
      await useAppStore.getState().kill(action.id);
      return focusActive();
    }
    case 'goToPane':
      // A focus mode stays, showing the chosen pane.
      if (store.focusMode === 'maximized') store.enterMaximize(action.id);
      else if (store.focusMode === 'fullscreen') store.enterFullscreen(action.id);
      else store.setActive(action.id);
      return focusPane(action.id);
    case 'maximize':
      store.enterMaximize(action.id);
      return focusPane(action.id);
    case 'switchWorkspace':
      store.switchWorkspace(action.id);
      return focusActive();
    case 'quitEndingSessions':
      return quitEndingSessions(useAppStore);
    case 'copy':
    case 'paste':
      // The focused terminal or text field does it, as with its own keys.
      document.execCommand(action.type);
      return;
  }
}

/**
 * The key map's keys are taken in the capture phase, before the focused
 * terminal could send them to its program; Escape is left to the focused
 * element first (a program's interrupt, a menu's close) and handled only
 * when it comes back up unused.
 */
export function useShortcuts(openView: (view: ModalView) => void): void {
  useEffect(() => {
    const handle = (afterFocused: boolean) => (event: KeyboardEvent) => {
      // An open modal view has the keyboard: nothing opens beneath it, and
      // its own Escape closes only itself.
      if (modalOpen()) return;
      const binding = bindingFor(event);
      if (!binding || (binding.afterFocused ?? false) !== afterFocused) return;
      const store = useAppStore.getState();
      // The pane the user types in is the one the keys act on.
      const action = shortcutAction(binding.command, { ...store, activeId: focusedPane() ?? store.activeId });
      if (!action) return;
      event.preventDefault();
      event.stopPropagation();
      // A held key starts no row of panes.
      if (!event.repeat) void perform(action, openView);
    };
    const taken = handle(false);
    const leftOver = handle(true);
    window.addEventListener('keydown', taken, true);
    window.addEventListener('keydown', leftOver);
    return () => {
      window.removeEventListener('keydown', taken, true);
      window.removeEventListener('keydown', leftOver);
    };
  }, [openView]);
}
