// Nolvi's hooks on another machine: the settings file Claude Code reads there
// (with the hooks, or with none when the user turned them off), whose writing
// also starts that machine's watch of its hook folder, and the hook program
// there that Codex runs. Prepared again on every connection, since the
// machine's session host may have started afresh.
import { invoke } from '../bridge/bridge';

export interface MachineHooks {
  /** The settings file Claude Code reads there; null when it could not be written. */
  settingsPath: string | null;
  /** Nolvi's hook program there, run by Codex; null when hooks are off or it is missing. */
  hookProgram: string | null;
}

const text = (answer: unknown): string | null => (typeof answer === 'string' && answer !== '' ? answer : null);

const prepared = new Map<string, Promise<MachineHooks>>();

/** Writes the hook settings on `machine`, with Nolvi's hooks when `enabled`, and learns where they are. */
export function prepareMachineHooks(machine: string, enabled: boolean): Promise<MachineHooks> {
  const asked = Promise.all([
    invoke<unknown>(enabled ? 'ensure_nolvi_hook_settings' : 'disable_nolvi_hooks', { machine }).catch(() => null),
    enabled ? invoke<unknown>('nolvi_hook_program', { machine }).catch(() => null) : null,
  ]).then(([settings, program]) => ({ settingsPath: text(settings), hookProgram: text(program) }));
  prepared.set(machine, asked);
  return asked;
}

/** What panes starting on `machine` run for the hooks: as last prepared, or prepared now. */
export function machineHooks(machine: string, enabled: boolean): Promise<MachineHooks> {
  return prepared.get(machine) ?? prepareMachineHooks(machine, enabled);
}

/** Forgets what was prepared for `machine` (it was removed). */
export function forgetMachineHooks(machine: string): void {
  prepared.delete(machine);
}
