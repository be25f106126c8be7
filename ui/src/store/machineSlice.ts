// Other machines: added by ssh destination, connected by the backend, their
// state as it reports it. The list is saved with the state.
import { invoke } from '../bridge/bridge';
import { forgetMachineHooks, prepareMachineHooks } from './machineHooks';
import type { Slice } from './slice';
import type { MachineActions, MachineStatus } from './types';

const isStatus = (v: unknown): v is MachineStatus =>
  typeof v === 'object' && v !== null && typeof (v as MachineStatus).machine === 'string';

export const machineSlice: Slice<MachineActions> = (set, get) => {
  // Being added: their events count before the answer comes (they are newer).
  const adding = new Set<string>();
  return {
    async addMachine(destination) {
      const machine = destination.trim();
      adding.add(machine);
      try {
        const status = await invoke<unknown>('machine_connect', { machine });
        if (isStatus(status)) set((s) => (s.machines[machine] ? s : { machines: { ...s.machines, [machine]: status } }));
        void get().persist();
        return null;
      } catch (reason) {
        return String(reason);
      } finally {
        adding.delete(machine);
      }
    },

    async removeMachine(destination) {
      set((s) => {
        const { [destination]: _gone, ...machines } = s.machines;
        return { machines };
      });
      void get().persist();
      forgetMachineHooks(destination);
      await invoke('machine_disconnect', { machine: destination }).catch(() => undefined);
    },

    async retryMachine(destination, install) {
      await invoke(install ? 'machine_install' : 'machine_retry', { machine: destination }).catch(() => undefined);
    },

    machineChanged(status) {
      if (!isStatus(status)) return;
      const before = get().machines[status.machine];
      // A machine let go may still report its last change.
      if (!before && !adding.has(status.machine)) return;
      set((s) => ({ machines: { ...s.machines, [status.machine]: status } }));
      // Each connection may reach a host that started afresh: its hooks are
      // set up again. Before the saved settings are known, the start does it.
      if (status.state === 'connected' && before?.state !== 'connected' && get().ready) {
        void prepareMachineHooks(status.machine, get().settings.agentHooks !== false);
      }
    },
  };
};
