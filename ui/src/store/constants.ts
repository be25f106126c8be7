// Fixed values of the interface's records: default settings and colour choices.
import type { Accent, Settings } from './types';

export const DEFAULT_SETTINGS: Readonly<Settings> = Object.freeze({
  fontFamily: 'JetBrainsMono Nerd Font, MesloLGS NF, Menlo, Monaco, monospace',
  fontSize: 13,
  scrollback: 10000,
  accent: 'blue',
  defaultKind: 'claude',
  defaultAutoTile: true,
  notifyBurstMs: 2000,
  onboarded: false,
  agentHooks: true,
  worktreeFolder: '',
});

/** Colour tags of panes, in menu order. A session's `color` holds the value. */
export const PALETTE: ReadonlyArray<{ name: string; value: string }> = [
  { name: 'Red', value: '#f7768e' },
  { name: 'Orange', value: '#ff9e64' },
  { name: 'Yellow', value: '#e0af68' },
  { name: 'Green', value: '#9ece6a' },
  { name: 'Cyan', value: '#7dcfff' },
  { name: 'Blue', value: '#7aa2f7' },
  { name: 'Purple', value: '#bb9af7' },
  { name: 'Pink', value: '#ff8db4' },
];

/** Accent choices, in the order the settings panel shows them. */
export const ACCENTS: ReadonlyArray<{ value: Accent; color: string; label: string }> = [
  { value: 'blue', color: '#7aa2f7', label: 'Blue' },
  { value: 'purple', color: '#bb9af7', label: 'Purple' },
  { value: 'green', color: '#9ece6a', label: 'Green' },
  { value: 'orange', color: '#ff9e64', label: 'Orange' },
  { value: 'pink', color: '#f7768e', label: 'Pink' },
];
