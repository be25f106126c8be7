import { parseSliderValue, sliderFill } from './slider';

describe('parseSliderValue', () => {
  it.each<[string, number | null]>([
    ['13', 13],
    ['10000', 10000],
    ['08', 8],
    ['12.9', 12],
    ['  14', 14],
    ['-3', -3],
    ['', null],
    ['px', null],
  ])('%j → %s', (text, value) => {
    expect(parseSliderValue(text)).toBe(value);
  });
});

describe('sliderFill', () => {
  it.each<[number, number, number, number]>([
    [10, 10, 20, 0],
    [15, 10, 20, 50],
    [20, 10, 20, 100],
    [2000, 500, 10000, (1500 / 9500) * 100],
    [5, 10, 20, 0],
    [30, 10, 20, 100],
    [5, 5, 5, 0],
  ])('%d in %d..%d → %d%%', (value, min, max, fill) => {
    expect(sliderFill(value, min, max)).toBeCloseTo(fill);
  });
});
