// User settings and the caches of the history and usage views.
import { invoke } from '../bridge/bridge';
import { DEFAULT_SETTINGS } from './constants';
import { prepareMachineHooks } from './machineHooks';
import type { Slice } from './slice';
import type { SettingsActions } from './types';

/** The settings files Claude Code reads, here and on `machines`: with Nolvi's hooks, or with none. */
const writeHookSettings = (enabled: boolean, machines: readonly string[]) =>
  Promise.all([
    invoke(enabled ? 'ensure_nolvi_hook_settings' : 'disable_nolvi_hooks').catch(() => undefined),
    ...machines.map((machine) => prepareMachineHooks(machine, enabled)),
  ]).then(() => undefined);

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
    if (hooks !== hooksBefore) void writeHookSettings(hooks, Object.keys(get().machines));
  },

  async setAgentHooks(enabled) {
    get().updateSettings({ agentHooks: enabled });
    await writeHookSettings(enabled, Object.keys(get().machines));
  },

  markOnboarded() {
    set((s) => ({ settings: { ...s.settings, onboarded: true } }));
    void get().persist();
  },

  setCachedUsage: (value) => set({ cachedUsage: value }),
  setCachedHistory: (list) => set({ cachedHistory: list }),
});
