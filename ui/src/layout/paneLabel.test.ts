import { labelParts } from './paneLabel';

it.each([
  ['web.app / shell 2', '', 'web.app / ', 'shell 2'],
  ['api / claude', '', 'api / ', 'claude'],
  ['a / b / resumed', '', 'a / b / ', 'resumed'],
  ['renamed', 'no folder part', '', 'renamed'],
  [' / x', 'nothing before the separator', '', ' / x'],
  ['x / ', 'nothing after it', '', 'x / '],
])('%j %s', (label, _, folder, own) => expect(labelParts(label)).toEqual({ folder, own }));
