// The terminal fonts the settings panel offers: label, then the stored font list.

export const FONT_CHOICES: ReadonlyArray<{ label: string; value: string }> = [
  {
    label: 'JetBrains Mono',
    value: "JetBrainsMono Nerd Font, 'JetBrains Mono', MesloLGS NF, 'Cascadia Code', Menlo, Consolas, monospace",
  },
  { label: 'Cascadia Code', value: "'Cascadia Code', 'Cascadia Mono', 'SF Mono', Menlo, Consolas, monospace" },
  { label: 'SF Mono', value: "'SF Mono', Menlo, 'Cascadia Code', Consolas, monospace" },
  { label: 'Menlo', value: "Menlo, 'Cascadia Code', Consolas, monospace" },
  { label: 'Consolas', value: "Consolas, 'Cascadia Code', Menlo, monospace" },
  { label: 'Fira Code', value: "'Fira Code', Menlo, 'Cascadia Code', Consolas, monospace" },
  { label: 'IBM Plex Mono', value: "'IBM Plex Mono', Menlo, 'Cascadia Code', Consolas, monospace" },
  { label: 'Monaco', value: "Monaco, Menlo, 'Cascadia Code', Consolas, monospace" },
];

/** The choice's label, or the raw font list when it is not one of the choices. */
export function fontLabel(value: string): string {
  return FONT_CHOICES.find((f) => f.value === value)?.label ?? value;
}
