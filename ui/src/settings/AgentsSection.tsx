import { useAppStore } from '../store';
import { Section, Toggle } from './controls';

/** Whether agent panes report their status through Nolvi's hooks. */
export function AgentsSection() {
  const enabled = useAppStore((s) => s.settings.agentHooks !== false);
  return (
    <Section title="Agents">
      <Toggle
        label="Agent status hooks"
        hint="Claude Code and Codex panes report what they are doing: working, waiting for your input, done. Applies to panes started after the change."
        checked={enabled}
        onChange={(value) => void useAppStore.getState().setAgentHooks(value)}
      />
    </Section>
  );
}
