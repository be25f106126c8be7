// Colours a pane toolbar from its colour tag.

function channels(hex: string): number[] {
  const digits = hex.replace('#', '');
  return [0, 2, 4].map((i) => parseInt(digits.slice(i, i + 2), 16));
}

/** `share` percent of `a` over the rest of `b`, as a hex colour. */
export function mixColors(a: string, b: string, share: number): string {
  const [ca, cb] = [channels(a), channels(b)];
  return (
    '#' +
    ca
      .map((value, i) => Math.round((value * share + cb[i] * (100 - share)) / 100))
      .map((value) => value.toString(16).padStart(2, '0'))
      .join('')
  );
}

export interface ToolbarTint {
  background: string;
  borderBottom: string;
  color: string;
}

export function toolbarTint(tag: string | null | undefined): ToolbarTint | undefined {
  if (!tag || !/^#[0-9a-f]{6}$/i.test(tag)) return undefined;
  return {
    background: mixColors(tag, '#0f1117', 55),
    borderBottom: `1px solid ${mixColors(tag, '#1a1d26', 80)}`,
    color: '#ffffff',
  };
}
