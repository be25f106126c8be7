import { lastTextLine } from './terminalText';

const bytes = (text: string) => new TextEncoder().encode(text);

describe('lastTextLine', () => {
  it.each([
    ['No conversation found with session ID: abc\r\n', 'No conversation found with session ID: abc'],
    ['first\r\nsecond\r\n\r\n   \r\n', 'second'],
    ['\x1b[31mError:\x1b[0m bad settings\x1b[?25h\r\n', 'Error: bad settings'],
    ['\x1b]0;claude\x07done\n', 'done'],
    ['progress 10%\rprogress 100%', 'progress 100%'],
    ['', ''],
    ['\x1b[2J\x1b[H', ''],
  ])('%j reads %j', (text, line) => expect(lastTextLine([bytes(text)])).toBe(line));

  it('reads characters split across chunks', () => {
    const all = bytes('café ended\n');
    expect(lastTextLine([all.slice(0, 4), all.slice(4)])).toBe('café ended');
  });

  it('cuts a long line', () => {
    expect(lastTextLine([bytes('x'.repeat(300))], 10)).toBe(`${'x'.repeat(9)}…`);
  });
});
