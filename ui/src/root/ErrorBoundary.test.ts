import { errorText } from './ErrorBoundary';

describe('errorText', () => {
  it('puts the text before a stack that lacks it, as WebKit writes stacks', () => {
    const error = new Error('boom');
    error.stack = 'render@app.js:1:2\nmain@app.js:3:4';
    expect(errorText(error)).toBe('Error: boom\nrender@app.js:1:2\nmain@app.js:3:4');
  });

  it('keeps a stack that starts with the text, and shows the text alone without a stack', () => {
    const error = new Error('boom');
    error.stack = 'Error: boom\n    at render (app.js:1:2)';
    expect(errorText(error)).toBe('Error: boom\n    at render (app.js:1:2)');
    const bare = new Error('no stack');
    bare.stack = '';
    expect(errorText(bare)).toBe('Error: no stack');
    expect(errorText('thrown text')).toBe('thrown text');
  });
});
