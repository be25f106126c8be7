import { freshFolderName } from './newFolder';

it.each<[string[], string]>([
  [[], 'New Folder'],
  [['Stuff'], 'New Folder'],
  [['New Folder'], 'New Folder 2'],
  [['New Folder', 'New Folder 2', 'New Folder 4'], 'New Folder 3'],
])('with %j the next is %j', (taken, name) => expect(freshFolderName(taken)).toBe(name));
