import { describe, expect, it } from 'vitest';
import { bugReportDraft, contactDraft, fileNameOf, localPart, saveFailureText, verifyPreview } from './diagnostics';

const preview = (over: Record<string, unknown>) => ({ id: 'p1', ref: 'CV-1', text: 'é', bytes: 2, app_events: 3, core_lines: 4, ...over });

describe('the diagnostic preview check', () => {
  it.each([
    ['"é" counted as two bytes', preview({}), true],
    ['"é" counted as one character', preview({ bytes: 1 }), false],
    ['an empty ref', preview({ ref: '' }), false],
    ['an empty id', preview({ id: '' }), false],
    ['a missing text', preview({ text: undefined, bytes: 0 }), false],
    ['bytes as text', preview({ bytes: '2' }), false],
    ['an empty report', preview({ text: '', bytes: 0 }), true],
    ['a four-byte letter', preview({ text: '𝐚', bytes: 4 }), true],
    ['not a record', 'CV-1', false],
    ['null', null, false],
  ])('%s', (_case, answer, accepted) => {
    expect(verifyPreview(answer) !== undefined).toBe(accepted);
  });

  it('keeps the answer as given, with its counts', () => {
    expect(verifyPreview(preview({}))).toEqual({ id: 'p1', ref: 'CV-1', text: 'é', bytes: 2, appEvents: 3, coreLines: 4 });
  });
});

describe('saved files and mail drafts', () => {
  it.each([
    ['/a/b.txt', 'b.txt'],
    ['C:\\a\\b.txt', 'b.txt'],
    ['b.txt', 'b.txt'],
    ['/home/u/mixed\\name.txt', 'name.txt'],
  ])('%s is saved as %s', (path, name) => {
    expect(fileNameOf(path)).toBe(name);
  });

  it('writes the contact draft with the version and an empty body', () => {
    expect(contactDraft('hello@example.com', '1.2.3')).toBe('mailto:hello@example.com?subject=Corvane%201.2.3&body=');
  });

  it('writes the bug report with its reference, the file name and line breaks as %0A', () => {
    const draft = bugReportDraft('bugs@example.com', 'CV-1', '1.2.3', 'CV-1.txt');
    const url = new URL(draft);
    expect(url.protocol).toBe('mailto:');
    expect(url.pathname).toBe('bugs@example.com');
    expect(url.searchParams.get('subject')).toBe('Bug report CV-1 — Corvane 1.2.3');
    expect(draft).toContain('body=What%20I%20was%20doing%3A%0A%0AWhat%20I%20expected%3A');
    expect(url.searchParams.get('body')?.split('\n').slice(-3)).toEqual([
      '---',
      'Reference: CV-1',
      'The diagnostic file CV-1.txt was just saved — please attach it to this message before sending. It contains no company names, no research and no keys.',
    ]);
  });

  it.each([
    ['Choose a .txt filename for the reviewed diagnostic text.', 'Could not save the file: Choose a .txt filename for the reviewed diagnostic text.'],
    ['Could not save the file: disk full.', 'Could not save the file: disk full.'],
  ])('an export failure "%s" reads "%s"', (text, shown) => {
    expect(saveFailureText(text)).toBe(shown);
  });

  it('names the bug address by its local part', () => {
    expect(localPart('bugs@example.com')).toBe('bugs');
  });
});
