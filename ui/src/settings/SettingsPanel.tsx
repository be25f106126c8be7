import { AgentsSection } from './AgentsSection';
import { WorktreesSection } from './WorktreesSection';
import { ModalHeader } from './ModalHeader';
import {
  AppearanceSection,
  DangerZoneSection,
  DefaultsSection,
  NotificationsSection,
  SessionsSection,
  TerminalSection,
} from './sections';
import './settings.css';

/** The sections in the order the panel shows them. */
const SECTIONS = [
  TerminalSection,
  AppearanceSection,
  DefaultsSection,
  SessionsSection,
  AgentsSection,
  WorktreesSection,
  NotificationsSection,
  DangerZoneSection,
];

/** Every setting, each change applied and saved at once. */
export function SettingsPanel({ onClose }: { onClose(): void }) {
  return (
    <div className="modal-panel settings-panel" role="dialog" aria-label="Settings" tabIndex={-1}>
      <ModalHeader title="Settings" subtitle="Changes apply instantly" onClose={onClose} />
      <div className="modal-body">
        {SECTIONS.map((Body, index) => (
          <Body key={index} />
        ))}
      </div>
    </div>
  );
}
