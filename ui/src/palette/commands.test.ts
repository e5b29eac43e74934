import { describe, expect, it } from 'vitest';
import { dataEntries, filterEntries, FIXED_COMMANDS, holdingKey, matchScore, type PaletteEntry } from './commands';

const titles = (entries: readonly PaletteEntry[]) => entries.map((entry) => entry.title);

describe('match score', () => {
  it.each<[string, string, number | null]>([
    ['', 'anything', 0],
    ['rsh', 'research', 2 * 8 - 0 - 6],
    ['hsr', 'research', null],
    ['ab', 'xab', 2 * 3 - 1 - 4],
    ['ab', 'abx', 2 * 3 - 0 - 4],
    ['é', 'café', 2 * 4 - 3 - 2],
  ])('%j in %j scores %j', (query, text, score) => {
    expect(matchScore(query, text)).toBe(score);
  });

  it('ranks a later first match first at equal length', () => {
    expect(matchScore('ab', 'xab')).toBeLessThan(matchScore('ab', 'abx') as number);
  });
});

describe('filtering', () => {
  it('lists every fixed command for an empty query, and nothing else', () => {
    expect(filterEntries(FIXED_COMMANDS, '   ')).toHaveLength(13);
    expect(FIXED_COMMANDS.find((entry) => entry.id === 'zoom.out')?.shortcut).toBe('Ctrl+\u2212');
  });

  it('matches letters in order, keeps the groups in order and ends with Ask', () => {
    const shown = filterEntries(FIXED_COMMANDS, 'zm');
    expect(titles(shown)).toEqual(['Zoom In', 'Zoom Out', 'Actual Size', 'Ask Corva: zm']);
    expect(titles(filterEntries(FIXED_COMMANDS, 'mz'))).toEqual(['Ask Corva: mz']);
    const ask = filterEntries(FIXED_COMMANDS, '  zzqq ').pop();
    expect(ask).toMatchObject({ id: 'ask', group: 'Ask Corva', subtitle: 'Opens in Chat · press Return there to send', action: { kind: 'ask', prompt: 'zzqq' } });
    const chat = filterEntries(FIXED_COMMANDS, 'chat');
    const groups = chat.map((entry) => entry.group);
    expect(groups.indexOf('Workspace')).toBeGreaterThan(groups.lastIndexOf('Go to'));
  });
});

describe('entries from the core', () => {
  it('lists equity holdings in order and each subject once under Research, sorted as text', () => {
    const entries = dataEntries(
      [
        { symbol: 'TCS', asset_class: 'equity', exchange: 'NSE', venue: 'zerodha', id: 7 },
        { symbol: 'INFY', asset_class: 'equity', name: 'Infosys' },
        { symbol: 'GOLDBEES', asset_class: 'etf' },
      ],
      ['INFY', 'ACME', '', undefined],
    );
    expect(entries.map((entry) => [entry.id, entry.subtitle])).toEqual([
      ['holding.zerodha:NSE:TCS:7', 'Holding · NSE'],
      ['holding.::INFY:', 'Holding · Infosys'],
      ['dossier.ACME', 'Research · evidence and conclusion'],
      ['dossier.INFY', 'Research · evidence and conclusion'],
      ['dossier.TCS', 'Research · evidence and conclusion'],
    ]);
    expect(holdingKey({ symbol: 'X' })).toBe('::X:');
  });
});
