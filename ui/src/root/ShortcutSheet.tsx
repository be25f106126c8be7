import { ModalHeader } from '../settings/ModalHeader';
import { shortcutLabel } from '../layout/shortcutLabel';

/** Rows of the cheat sheet, grouped in the order they appear. */
const ROWS: ReadonlyArray<{ group: string; keys: string; text: string }> = [
  { group: 'Navigation', keys: '⌘B', text: 'Toggle sidebar' },
  { group: 'Navigation', keys: 'Esc', text: 'Exit focus mode / close modal' },
  { group: 'Search', keys: '⌘F', text: 'Search inside the active pane' },
  { group: 'Search', keys: '⌘⇧F', text: 'Search every Claude conversation on this computer' },
  { group: 'Search', keys: '⌘Y', text: 'Browse conversation history' },
  { group: 'Dashboard', keys: '⌘U', text: 'Open usage + cost dashboard' },
  { group: 'Dashboard', keys: '⌘,', text: 'Open settings' },
  { group: 'Dashboard', keys: '⌘?', text: 'This cheatsheet' },
  { group: 'Window', keys: '⌘⇧Q', text: 'Quit and end every session' },
  { group: 'Pane actions (mouse)', keys: 'drag title', text: 'Move pane in the grid (others reflow)' },
  { group: 'Pane actions (mouse)', keys: 'double-click title', text: 'Rename pane' },
  { group: 'Pane actions (mouse)', keys: 'right-click title', text: 'Rename pane' },
  { group: 'Pane actions (mouse)', keys: 'right-click session row', text: 'Rename session (sidebar)' },
  { group: 'Pane actions (mouse)', keys: '⤢ button', text: 'Toggle maximize (one big + side panel)' },
  { group: 'Pane actions (mouse)', keys: '⛶ button', text: 'Toggle fullscreen (one big + bottom tabs)' },
  { group: 'Pane actions (mouse)', keys: '× button', text: 'Kill pane' },
];

function groups() {
  const byGroup = new Map<string, typeof ROWS>();
  for (const row of ROWS) byGroup.set(row.group, [...(byGroup.get(row.group) ?? []), row]);
  return [...byGroup];
}

/** Every shortcut and mouse gesture at a glance. */
export function ShortcutSheet({ onClose }: { onClose(): void }) {
  return (
    <div className="modal-panel shortcut-sheet" role="dialog" aria-label="Keyboard shortcuts" tabIndex={-1}>
      <ModalHeader title="Keyboard shortcuts" subtitle="Everything Nolvi can do, at a glance" onClose={onClose} />
      <div className="modal-body shortcut-groups">
        {groups().map(([group, rows]) => (
          <section key={group} className="shortcut-group">
            <h3>{group}</h3>
            {rows.map((row) => (
              <div key={row.keys + row.text} className="shortcut-row">
                <kbd>{shortcutLabel(row.keys)}</kbd>
                <span>{row.text}</span>
              </div>
            ))}
          </section>
        ))}
      </div>
    </div>
  );
}
