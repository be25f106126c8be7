import { searchCount } from './searchCount';

it.each([
  ['', { resultIndex: 0, resultCount: 3 }, ''],
  ['x', null, ''],
  ['x', { resultIndex: -1, resultCount: 0 }, 'No matches'],
  ['x', { resultIndex: 2, resultCount: 12 }, '3 of 12'],
  ['x', { resultIndex: -1, resultCount: 1000 }, '1000+ matches'],
])('%j with %j reads %j', (query, results, text) => expect(searchCount(query, results)).toBe(text));
