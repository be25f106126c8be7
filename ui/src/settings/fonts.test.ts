import { currentChoice, drawnFamily, familyValue, fontChoices, fontNames } from './fonts';

const installed = { families: ['DejaVu Sans Mono', 'Fira Code', 'JetBrains Mono'], fallback: 'DejaVu Sans Mono' };
const DEFAULT = 'JetBrainsMono Nerd Font, MesloLGS NF, Menlo, Monaco, monospace';

it('reads the names of a font list without their quotes', () => {
  expect(fontNames(`'Fira Code', "IBM Plex Mono", Menlo , monospace`)).toEqual(['Fira Code', 'IBM Plex Mono', 'Menlo', 'monospace']);
});

it.each([
  [DEFAULT, 'DejaVu Sans Mono'],
  ["'Fira Code', Menlo, monospace", 'Fira Code'],
  ['Menlo, jetbrains mono', 'JetBrains Mono'],
  // What stands after the generic family is never drawn.
  ['monospace, Fira Code', 'DejaVu Sans Mono'],
])('%j draws with %j', (list, family) => expect(drawnFamily(list, installed)).toBe(family));

it('offers the default by the name of the font it draws with, then every installed family', () => {
  expect(fontChoices(installed, DEFAULT).map((c) => c.label)).toEqual([
    'Default — DejaVu Sans Mono',
    'DejaVu Sans Mono',
    'Fira Code',
    'JetBrains Mono',
  ]);
  expect(fontChoices({ families: ['JetBrains Mono'], fallback: 'JetBrains Mono' }, "'JetBrains Mono', monospace")[0].label).toBe(
    'Default — JetBrains Mono',
  );
});

it.each([
  [DEFAULT, 'Default — DejaVu Sans Mono'],
  [familyValue('Fira Code'), 'Fira Code'],
  // Saved by an older version: the installed font it draws with.
  ["'Fira Code', Menlo, 'Cascadia Code', Consolas, monospace", 'Fira Code'],
  ["'SF Mono', Menlo, 'Cascadia Code', Consolas, monospace", 'DejaVu Sans Mono'],
])('%j is the choice %j', (value, label) => {
  expect(currentChoice(value, fontChoices(installed, DEFAULT), installed)?.label).toBe(label);
});

it('quotes a family name as CSS reads it back', () => {
  expect(familyValue("Bob's Mono")).toBe("'Bob\\'s Mono', monospace");
  expect(fontNames(familyValue('Fira Code'))).toEqual(['Fira Code', 'monospace']);
});
