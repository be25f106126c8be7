import { useShallow } from 'zustand/react/shallow';
import { useAppStore } from '../store';
import { EVERYWHERE, THIS_COMPUTER, type Where } from '../store/gather';

/** Which machines' conversations the dashboard counts: all, this computer, or one machine. Nothing without other machines. */
export function MachineFilter({ value, onChange }: { value: Where; onChange(where: Where): void }) {
  const machines = useAppStore(useShallow((s) => Object.keys(s.machines)));
  if (machines.length === 0) return null;
  return (
    <select
      className="machine-filter"
      aria-label="Machine"
      value={value}
      onChange={(event) => onChange(event.target.value)}
    >
      <option value={EVERYWHERE}>All machines</option>
      <option value={THIS_COMPUTER}>This computer</option>
      {machines.map((machine) => (
        <option key={machine} value={machine}>
          {machine}
        </option>
      ))}
    </select>
  );
}
