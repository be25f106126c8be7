import { base64ToBytes, bytesToBase64 } from './bridge';

describe('base64', () => {
  it.each([
    ['', []],
    ['AA==', [0]],
    ['/w==', [255]],
    ['4oKs', [0xe2, 0x82, 0xac]],
  ])('%s round-trips', (text, bytes) => {
    expect([...base64ToBytes(text)]).toEqual(bytes);
    expect(bytesToBase64(new Uint8Array(bytes))).toBe(text);
  });

  it('encodes large inputs without overflowing the call stack', () => {
    const big = new Uint8Array(200_000).map((_, i) => i % 251);
    expect([...base64ToBytes(bytesToBase64(big))]).toEqual([...big]);
  });
});
