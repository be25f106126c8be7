import { cwdBaseName, lastFolderApart, shortPath } from './paths';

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

  it.each([
    ['/root/code/api', '/root', '~/code/api'],
    ['/root', '/root', '~'],
    ['/rooted/x', '/root', '/rooted/x'],
    ['/tmp/x', '/', '/tmp/x'],
  ])('shortPath(%j) with the home %j is %j', (path, home, expected) => {
    expect(shortPath(path, home)).toBe(expected);
  });

  it.each([
    ['~/code/some/deep/my-project', '~/code/some/deep/', 'my-project'],
    ['~/code/api/', '~/code/', 'api'],
    ['~', '', '~'],
    ['/', '', '/'],
    ['C:\\work\\api', 'C:\\work\\', 'api'],
  ])('lastFolderApart(%j)', (path, head, last) => {
    expect(lastFolderApart(path)).toEqual({ head, last });
  });
});
