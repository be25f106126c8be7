// One small component per section of the settings panel.
import { confirm } from '../bridge/dialogs';
import { ACCENTS, useAppStore, type Settings } from '../store';
import { Choice, Hint, Section, Slider, Toggle } from './controls';
import { FontMenu } from './FontMenu';

const update = (patch: Partial<Settings>) => useAppStore.getState().updateSettings(patch);

export function TerminalSection() {
  const fontFamily = useAppStore((s) => s.settings.fontFamily);
  const fontSize = useAppStore((s) => s.settings.fontSize);
  const scrollback = useAppStore((s) => s.settings.scrollback);
  return (
    <Section title="Terminal">
      <div className="settings-row">
        <span className="settings-label">Terminal font</span>
        <FontMenu value={fontFamily} onChange={(value) => update({ fontFamily: value })} />
        <Hint>Font used inside every terminal pane.</Hint>
      </div>
      <Slider
        label={`Font size: ${fontSize}px`}
        min={10}
        max={20}
        step={1}
        value={fontSize}
        onChange={(value) => update({ fontSize: value })}
      />
      <Slider
        label={`Scrollback: ${scrollback.toLocaleString('en-US')} lines`}
        hint="Applies to new panes."
        min={1000}
        max={50000}
        step={1000}
        value={scrollback}
        onChange={(value) => update({ scrollback: value })}
      />
    </Section>
  );
}

export function AppearanceSection() {
  const accent = useAppStore((s) => s.settings.accent);
  return (
    <Section title="Appearance">
      <div className="settings-row">
        <span className="settings-label">Accent color</span>
        <div className="accent-swatches">
          {ACCENTS.map((choice) => (
            <button
              key={choice.value}
              type="button"
              className={`accent-swatch${choice.value === accent ? ' current' : ''}`}
              title={choice.label}
              aria-label={choice.label}
              aria-pressed={choice.value === accent}
              style={{ background: choice.color }}
              onClick={() => update({ accent: choice.value })}
            />
          ))}
        </div>
      </div>
    </Section>
  );
}

export function DefaultsSection() {
  const autoTile = useAppStore((s) => s.settings.defaultAutoTile);
  return (
    <Section title="Defaults">
      <Toggle
        label="Auto-tile grid by default"
        hint="On: panes fill an even grid; drag a title bar to reorder. Off: drag a title bar onto another pane to split it."
        checked={autoTile}
        onChange={(value) => {
          update({ defaultAutoTile: value });
          useAppStore.getState().setAutoTile(value);
        }}
      />
    </Section>
  );
}

const CLOSING_CHOICES = [
  { value: 'keep', label: 'Keep sessions running' },
  { value: 'end', label: 'End them' },
] as const;

export function SessionsSection() {
  const whenClosing = useAppStore((s) => s.settings.whenClosing);
  return (
    <Section title="Sessions">
      <Choice
        label="When Nolvi closes"
        hint={
          whenClosing === undefined
            ? 'Nolvi asks the first time it closes with sessions running.'
            : 'Kept sessions go on in the background; the next start shows them as they are.'
        }
        choices={CLOSING_CHOICES}
        value={whenClosing}
        onChange={(value) => update({ whenClosing: value })}
      />
    </Section>
  );
}

export function NotificationsSection() {
  const burst = useAppStore((s) => s.settings.notifyBurstMs);
  return (
    <Section title="Notifications">
      <Slider
        label={`Minimum burst: ${burst / 1000}s`}
        hint="Claude must be working at least this long before a finish ping fires."
        min={500}
        max={10000}
        step={500}
        value={burst}
        onChange={(value) => update({ notifyBurstMs: value })}
      />
    </Section>
  );
}

export function DangerZoneSection() {
  const reset = async () => {
    if (await confirm('Reset all settings to defaults?')) useAppStore.getState().resetSettings();
  };
  return (
    <Section title="Danger zone">
      <button type="button" className="danger-button" onClick={() => void reset()}>
        Reset settings to defaults
      </button>
    </Section>
  );
}
