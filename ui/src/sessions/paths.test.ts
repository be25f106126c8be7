import { cwdBaseName, shortPath } from './paths';

describe('path forms', () => {
  it.each([
    ['', '~'],
    ['/home/u/src/api', 'api'],
    ['/home/u/src/api///', 'api'],
    ['C:\\Users\\me\\api\\', 'api'],
    ['mixed/sep\\name', 'name'],
    ['/', '/'],
    ['\\\\', '\\\\'],
    ['plain', 'plain'],
  ])('cwdBaseName(%j) is %j', (path, expected) => {
    expect(cwdBaseName(path)).toBe(expected);
  });

  it.each([
    ['', '~'],
    ['/home/ann', '~'],
    ['/home/ann/src/x', '~/src/x'],
    ['/Users/bob/a', '~/a'],
    ['C:\\Users\\me\\code', '~\\code'],
    ['d:/Users/me', '~'],
    ['/homely/ann/x', '/homely/ann/x'],
    ['/srv/data', '/srv/data'],
  ])('shortPath(%j) is %j', (path, expected) => {
    expect(shortPath(path)).toBe(expected);
  });
});
