import { AGENT_NAMES, type UsageAgent } from './report';

export type AgentChoice = UsageAgent | 'all';

const CHOICES: readonly AgentChoice[] = ['all', 'claude', 'codex'];

/** Which agent's conversations the dashboard counts: both, or one. */
export function AgentFilter({ value, onChange }: { value: AgentChoice; onChange(choice: AgentChoice): void }) {
  return (
    <div className="agent-filter" role="radiogroup" aria-label="Agent">
      {CHOICES.map((choice) => (
        <button
          key={choice}
          type="button"
          role="radio"
          aria-checked={value === choice}
          className={value === choice ? 'on' : undefined}
          onClick={() => onChange(choice)}
        >
          {choice === 'all' ? 'All agents' : AGENT_NAMES[choice]}
        </button>
      ))}
    </div>
  );
}
