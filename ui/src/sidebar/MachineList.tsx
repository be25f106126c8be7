// The "Machines" section: other machines reached over ssh, each with its
// state, the buttons that start sessions there, and what to do when it is
// not connected.
import { useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { message } from '../bridge/dialogs';
import { RenameField } from '../layout/RenameField';
import { spawnOnMachine } from '../sessions/spawnInCwd';
import { useAppStore, type MachineStatus } from '../store';
import { countRender } from './renderCount';

const STATE_TEXT: Record<MachineStatus['state'], string> = {
  connecting: 'connecting…',
  connected: 'connected',
  reconnecting: 'reconnecting…',
  failed: 'not connected',
};

function MachineRow({ machine }: { machine: string }) {
  const status = useAppStore((s) => s.machines[machine]);
  if (!status) return null;
  const store = useAppStore.getState;
  const connected = status.state === 'connected';
  return (
    <div className="sb-machine-entry" data-machine={machine} data-state={status.state}>
      <div className="sb-row" title={status.error ? `${machine}\n${status.error}` : machine}>
        <span className={`sb-machine-dot sb-machine-${status.state}`} />
        <span className="sb-label">{machine}</span>
        <span className="sb-machine-state">{STATE_TEXT[status.state]}</span>
        <button
          className="sb-row-button sb-kill"
          title={`Remove ${machine} (its sessions keep running there)`}
          onClick={() => void store().removeMachine(machine)}
        >
          ×
        </button>
      </div>
      {connected && (
        <div className="sb-spawn sb-machine-spawn">
          {(['claude', 'codex', 'shell'] as const).map((kind) => (
            <button
              key={kind}
              className="sb-button"
              title={`New ${kind} session on ${machine}`}
              onClick={() => void spawnOnMachine(kind, machine)}
            >
              + {kind === 'claude' ? 'Claude' : kind === 'codex' ? 'Codex' : 'Shell'}
            </button>
          ))}
        </div>
      )}
      {status.state === 'failed' && (
        <div className="sb-machine-problem">
          <span className="sb-machine-error">{status.error}</span>
          <div className="sb-spawn">
            {status.canInstall && (
              <button
                className="sb-button primary"
                title={`Copy Nolvi's session host and hook program to ~/.local/bin on ${machine} over ssh`}
                onClick={() => void store().retryMachine(machine, true)}
              >
                Install on {machine}
              </button>
            )}
            <button className="sb-button" onClick={() => void store().retryMachine(machine, false)}>
              Try again
            </button>
          </div>
        </div>
      )}
    </div>
  );
}

export function MachineList() {
  countRender();
  const machines = useAppStore(useShallow((s) => Object.keys(s.machines)));
  const [adding, setAdding] = useState(false);
  const add = (text: string) => {
    setAdding(false);
    if (!text.trim()) return;
    void useAppStore
      .getState()
      .addMachine(text)
      .then((refused) => {
        if (refused) void message(refused).catch(() => undefined);
      });
  };
  return (
    <section className="sb-section sb-machines">
      <div className="sb-heading">
        <span>Machines</span>
      </div>
      {machines.map((machine) => (
        <MachineRow key={machine} machine={machine} />
      ))}
      {adding ? (
        <RenameField initial="" commit={add} cancel={() => setAdding(false)} />
      ) : (
        <button
          className="sb-button sb-add-machine"
          title="Reach another machine over ssh: user@host, or a Host of ~/.ssh/config"
          onClick={() => setAdding(true)}
        >
          Add machine…
        </button>
      )}
    </section>
  );
}
