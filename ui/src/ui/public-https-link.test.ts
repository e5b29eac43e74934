import { describe, expect, it } from 'vitest';
import rows from './public-link-rows.json';
import { isNonPublicV4, isNonPublicV6, parseIPv4, parseIPv6, publicHttpsLink } from './public-https-link';

describe('publicHttpsLink', () => {
  it.each(rows.links as [string, string | null][])('%j becomes %j', (address, expected) => {
    expect(publicHttpsLink(address)).toBe(expected);
  });
});

describe('non-public addresses', () => {
  it.each(rows.addresses as [string, boolean][])('%s is non-public: %s', (text, expected) => {
    const v4 = parseIPv4(text);
    const judged = v4 ? isNonPublicV4(v4) : isNonPublicV6(parseIPv6(text) ?? []);
    expect(v4 ?? parseIPv6(text)).not.toBeNull();
    expect(judged).toBe(expected);
  });

  it('reads IPv6 text with "::" and a dotted tail', () => {
    expect(parseIPv6('::ffff:10.0.0.1')).toEqual([0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 10, 0, 0, 1]);
    expect(parseIPv6('1:2:3:4:5:6:7:8')).toEqual([0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8]);
    expect(parseIPv6('1:2:3:4:5:6:1.2.3.4')).toEqual([0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 1, 2, 3, 4]);
    for (const bad of ['1::2::3', '1:2:3', '12345::', '::1.2.3']) expect(parseIPv6(bad)).toBeNull();
  });
});
