// User settings and the caches of the history and usage views.
import { invoke } from '../bridge/bridge';
import { DEFAULT_SETTINGS } from './constants';
import type { Slice } from './slice';
import type { SettingsActions } from './types';

/** The settings file Claude Code reads: with Nolvi's hooks, or with none. */
const writeHookSettings = (enabled: boolean) =>
  invoke(enabled ? 'ensure_nolvi_hook_settings' : 'disable_nolvi_hooks').then(
    () => undefined,
    () => undefined,
  );

export const settingsSlice: Slice<SettingsActions> = (set, get) => ({
  updateSettings(patch) {
    set((s) => ({ settings: { ...s.settings, ...patch } }));
    void get().persist();
  },

  resetSettings() {
    const hooksBefore = get().settings.agentHooks !== false;
    set((s) => ({ settings: { ...DEFAULT_SETTINGS, onboarded: s.settings.onboarded } }));
    void get().persist();
    // The file follows the toggle, as when the toggle is used.
    const hooks = get().settings.agentHooks !== false;
    if (hooks !== hooksBefore) void writeHookSettings(hooks);
  },

  async setAgentHooks(enabled) {
    get().updateSettings({ agentHooks: enabled });
    await writeHookSettings(enabled);
  },

  markOnboarded() {
    set((s) => ({ settings: { ...s.settings, onboarded: true } }));
    void get().persist();
  },

  setCachedUsage: (value) => set({ cachedUsage: value }),
  setCachedHistory: (list) => set({ cachedHistory: list }),
});
