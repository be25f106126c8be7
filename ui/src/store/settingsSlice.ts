// User settings and the caches of the history and usage views.
import { DEFAULT_SETTINGS } from './constants';
import type { Slice } from './slice';
import type { SettingsActions } from './types';

export const settingsSlice: Slice<SettingsActions> = (set, get) => ({
  updateSettings(patch) {
    set((s) => ({ settings: { ...s.settings, ...patch } }));
    void get().persist();
  },

  resetSettings() {
    set((s) => ({ settings: { ...DEFAULT_SETTINGS, onboarded: s.settings.onboarded } }));
    void get().persist();
  },

  markOnboarded() {
    set((s) => ({ settings: { ...s.settings, onboarded: true } }));
    void get().persist();
  },

  setCachedUsage: (value) => set({ cachedUsage: value }),
  setCachedHistory: (list) => set({ cachedHistory: list }),
});
