import { mixColors, toolbarTint } from './tint';

describe('mixColors', () => {
  it.each([
    ['#ffffff', '#000000', 100, '#ffffff'],
    ['#ffffff', '#000000', 0, '#000000'],
    ['#ffffff', '#000000', 55, '#8c8c8c'],
    ['#f7768e', '#0f1117', 55, '#8f4958'],
  ])('%s over %s at %d%%', (a, b, share, mixed) => {
    expect(mixColors(a, b, share)).toBe(mixed);
  });
});

describe('toolbarTint', () => {
  it.each([null, undefined, '', 'red', '#fff', '#12345g', 'url(x)'])('no tint for %o', (tag) => {
    expect(toolbarTint(tag)).toBeUndefined();
  });
  it('tints background, border and text', () => {
    expect(toolbarTint('#7aa2f7')).toEqual({
      background: '#4a6192',
      borderBottom: '1px solid #6787cd',
      color: '#ffffff',
    });
  });
});
