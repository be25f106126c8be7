// The terminal fonts the settings panel offers: the monospace families
// installed on this machine, and the default font list shown by the family it
// draws with. Pure.

/** What the backend answers: the installed monospace families, and the one "monospace" stands for. */
export interface InstalledFonts {
  families: readonly string[];
  fallback: string;
}

export interface FontChoice {
  label: string;
  /** The CSS font list stored in the settings. */
  value: string;
  /** The family this choice draws with. */
  family: string;
}

const GENERIC = new Set(['monospace', 'ui-monospace', 'sans-serif', 'serif', 'system-ui']);

/** The names of a CSS font list, without quotes. */
export function fontNames(list: string): string[] {
  return list
    .split(',')
    .map((name) => name.trim().replace(/^(['"])(.*)\1$/, '$2'))
    .filter(Boolean);
}

/** The stored value of one family: that family, with the generic monospace behind it. */
export const familyValue = (family: string): string => `'${family.replace(/\\/g, '\\\\').replace(/'/g, "\\'")}', monospace`;

/** The family a font list draws with: its first installed family, else the one the generic monospace stands for. */
export function drawnFamily(list: string, installed: InstalledFonts): string {
  const known = new Map(installed.families.map((f) => [f.toLowerCase(), f]));
  for (const name of fontNames(list)) {
    if (GENERIC.has(name.toLowerCase())) break;
    const family = known.get(name.toLowerCase());
    if (family) return family;
  }
  return installed.fallback || 'monospace';
}

/** The menu: the default first, named by the family it draws with, then every installed family. */
export function fontChoices(installed: InstalledFonts, defaultValue: string): FontChoice[] {
  const drawn = drawnFamily(defaultValue, installed);
  return [
    { label: `Default — ${drawn}`, value: defaultValue, family: drawn },
    ...installed.families.map((family) => ({ label: family, value: familyValue(family), family })),
  ];
}

/**
 * The choice the stored value is: one of them exactly, else the installed
 * family it draws with (a list saved by an older version, naming fonts of
 * other systems, reads as the font it really shows).
 */
export function currentChoice(value: string, choices: readonly FontChoice[], installed: InstalledFonts): FontChoice | undefined {
  const exact = choices.find((c) => c.value === value);
  if (exact) return exact;
  const drawn = drawnFamily(value, installed);
  return choices.slice(1).find((c) => c.family === drawn);
}
