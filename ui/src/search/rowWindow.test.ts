import { rowsInView, scrollToShow } from './rowWindow';

describe('rowsInView', () => {
  it.each([
    ['the top of a long list', 0, 300, 10_000, 0, { start: 0, end: 5 }],
    ['the top, with overscan', 0, 300, 10_000, 4, { start: 0, end: 9 }],
    ['the middle', 60 * 5000 + 30, 300, 10_000, 2, { start: 4998, end: 5008 }],
    ['the end', 60 * 9995, 300, 10_000, 4, { start: 9991, end: 10_000 }],
    ['a list shorter than the viewport', 0, 300, 3, 4, { start: 0, end: 3 }],
    ['an empty list', 0, 300, 0, 4, { start: 0, end: 0 }],
    ['a viewport not yet measured', 0, 0, 50, 4, { start: 0, end: 4 }],
    ['a scroll offset past the end after the list shrank', 60 * 500, 300, 10, 4, { start: 10, end: 10 }],
    ['rubber-band scrolling above the top', -40, 300, 10, 0, { start: 0, end: 5 }],
  ])('%s', (_, scrollTop, viewport, count, overscan, span) => {
    expect(rowsInView(scrollTop, viewport, 60, count, overscan)).toEqual(span);
  });
});

describe('scrollToShow', () => {
  it.each([
    ['a row in view stays put', 3, 100, 100],
    ['a row above comes to the top', 1, 100, 60],
    ['a row below comes to the bottom', 8, 100, 240],
    ['a row cut at the bottom is shown whole', 6, 100, 120],
    ['the first row', 0, 500, 0],
  ])('%s', (_, index, scrollTop, expected) => {
    expect(scrollToShow(index, scrollTop, 300, 60)).toBe(expected);
  });
});
