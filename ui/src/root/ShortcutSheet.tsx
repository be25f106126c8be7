import { KEY_MAP, keyLabel } from '../layout/keyMap';
import { ModalHeader } from '../settings/ModalHeader';

/** What the mouse does, after the keys. */
const GESTURES: ReadonlyArray<{ keys: string; text: string }> = [
  { keys: 'drag title', text: 'Move pane in the grid (others reflow)' },
  { keys: 'double-click title', text: 'Rename pane' },
  { keys: 'right-click title', text: 'Rename pane' },
  { keys: 'right-click session row', text: 'Rename session (sidebar)' },
  { keys: '⤢ button', text: 'Toggle maximize (one big + side panel)' },
  { keys: '⛶ button', text: 'Toggle fullscreen (one big + bottom tabs)' },
  { keys: '× button', text: 'Kill pane' },
];

/** Rows of the cheat sheet, grouped in the order they appear. */
function groups(): Array<[string, Array<{ keys: string; text: string }>]> {
  const byGroup = new Map<string, Array<{ keys: string; text: string }>>();
  for (const binding of KEY_MAP) {
    byGroup.set(binding.group, [...(byGroup.get(binding.group) ?? []), { keys: keyLabel(binding.command), text: binding.text }]);
  }
  byGroup.set('Pane actions (mouse)', [...GESTURES]);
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
                <kbd>{row.keys}</kbd>
                <span>{row.text}</span>
              </div>
            ))}
          </section>
        ))}
      </div>
    </div>
  );
}
