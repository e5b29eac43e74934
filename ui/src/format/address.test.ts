import { describe, expect, it } from 'vitest';
import { normaliseAddress } from './address';

describe('addresses', () => {
  // The one rule of stories, images and receipts: absolute, http raised to https, no user name or password.
  it.each([
    ['http://cdn.example/x.jpg', 'https://cdn.example/x.jpg'],
    ['https://news.example.com/a?b=1#c', 'https://news.example.com/a?b=1#c'],
    ['HTTP://News.Example.com/a', 'https://news.example.com/a'],
    ['https://user:pw@cdn.example/x.jpg', null],
    ['https://user@cdn.example/x.jpg', null],
    ['http://user@cdn.example/x.jpg', null],
    ['ftp://x', null],
    ['//x', null],
    ['javascript:alert(1)', null],
    ['data:image/png;base64,AAAA', null],
    ['', null],
    [42, null],
  ])('%s → %s', (text, address) => {
    expect(normaliseAddress(text)).toBe(address);
  });
});
