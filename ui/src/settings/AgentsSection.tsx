import { setAgentHooks } from '../sessions/agentStatus';
import { useAppStore } from '../store';
import './agents.css';

/** The settings panel's "Agents" section: whether agent panes report their status through Nolvi's hooks. */
export function AgentsSection() {
  const enabled = useAppStore((s) => s.settings.agentHooks !== false);
  return (
    <section className="settings-section agents-section">
      <h3 className="settings-heading">Agents</h3>
      <label className="agents-toggle">
        <input type="checkbox" checked={enabled} onChange={(e) => void setAgentHooks(e.currentTarget.checked)} />
        <span className="agents-toggle-text">
          <span className="agents-toggle-name">Agent status hooks</span>
          <span className="agents-toggle-hint">
            Claude Code and Codex panes report what they are doing: working, waiting for your input, done. Applies to
            panes started after the change.
          </span>
        </span>
      </label>
    </section>
  );
}
