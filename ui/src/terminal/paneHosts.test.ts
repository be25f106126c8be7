// @vitest-environment jsdom
import { PaneHostRegistry } from './paneHosts';

describe('PaneHostRegistry', () => {
  it('notifies on a new host, not on the same one again', () => {
    const reg = new PaneHostRegistry();
    const a = document.createElement('div');
    const seen: Array<HTMLElement | null> = [];
    reg.subscribe('s', () => seen.push(reg.get('s')));
    reg.set('s', a);
    reg.set('s', a);
    expect(seen).toEqual([a]);
  });

  it('the last registered host wins and a stale clear is ignored', () => {
    const reg = new PaneHostRegistry();
    const [a, b] = [document.createElement('div'), document.createElement('div')];
    let calls = 0;
    reg.subscribe('s', () => calls++);
    reg.set('s', a);
    reg.set('s', b);
    reg.clear('s', a);
    expect(reg.get('s')).toBe(b);
    expect(calls).toBe(2);
    reg.clear('s', b);
    expect(reg.get('s')).toBeNull();
    expect(calls).toBe(3);
  });

  it('keeps ids apart and stops notifying after unsubscribe', () => {
    const reg = new PaneHostRegistry();
    let calls = 0;
    const off = reg.subscribe('s', () => calls++);
    reg.set('other', document.createElement('div'));
    off();
    reg.set('s', document.createElement('div'));
    expect(calls).toBe(0);
  });
});
