import { describe, expect, it } from 'vitest';
import { InputRequest, SubmitInputAnswer } from '../../ops/schemas/research';
import { answerBody, emptyDraft, receiptView, shownRequests, typedNumber, type EvidenceDraft } from './evidence-answer';

const draft = (changes: Partial<EvidenceDraft>): EvidenceDraft => ({ ...emptyDraft('2025-02-28T10:00'), sourceLabel: 'AR FY25, p. 14', ...changes });
const sent = (document: boolean, changes: Partial<EvidenceDraft>) => {
  const built = answerBody(31, document, draft(changes));
  return built.ok ? built.body : built.message;
};

describe('evidence answers', () => {
  it('refuses in the order of the checks, before anything is sent', () => {
    expect(sent(false, { sourceLabel: '  ', asOf: 'soon', value: 'x' })).toBe('A source label is required — name the document or page the figure comes from.');
    expect(sent(false, { asOf: '2025-02-30T10:00', value: 'x' })).toBe('A timestamp is required — a value without one is never accepted.');
    expect(sent(false, { value: '12abc' })).toBe('The value must be a number.');
    expect(sent(true, { source: 'paste', text: ' \n ' })).toBe('The upload is empty.');
    expect(sent(true, { source: 'file', text: 'pasted but not chosen' })).toBe('Upload a file or paste text.');
  });

  it('builds each mode with the timestamp and the trimmed source label', () => {
    const stamp = { as_of: '2025-02-28T10:00:00-08:00', source_label: 'AR FY25, p. 14' };
    expect(sent(false, { value: ' 1,234.50 ', sourceLabel: ' AR FY25, p. 14 ' })).toEqual({ input_id: 31, mode: 'value', value: 1234.5, ...stamp });
    expect(sent(true, { source: 'paste', text: ' Segment revenue 4,120 ' })).toEqual({ input_id: 31, mode: 'upload', text: ' Segment revenue 4,120 ', ...stamp });
    expect(sent(true, { source: 'file', text: 'ignored', file: { name: 'seg.csv', base64: 'YSxi', size: 3 } })).toEqual({
      input_id: 31,
      mode: 'upload',
      content_base64: 'YSxi',
      filename: 'seg.csv',
      ...stamp,
    });
  });

  it.each([
    ['1,234', 1234],
    ['-0.5', -0.5],
    ['.5', 0.5],
    ['1e3', 1000],
    ['', null],
    ['0x10', null],
    ['Infinity', null],
    ['1e400', null],
    ['1e', null],
    ['12abc', null],
  ])('a typed %j reads %j', (text, value) => {
    expect(typedNumber(text)).toBe(value);
  });

  it('lists only the requests of the field asked for', () => {
    const requests = [{ field: 'capex' }, { field: 'debt' }, {}].map((request) => InputRequest.parse(request));
    expect(shownRequests(requests, 'debt').map((request) => request.field)).toEqual(['debt']);
    expect(shownRequests(requests, '')).toHaveLength(3);
  });

  it.each([
    [{ ok: true, fetch_id: 17 }, 'Saved — receipt 17 is kind=user_supplied forever.', []],
    [{ ok: true, fetch_id: 'f-9', kind: 'operator_price', stale: true, age_hours: 30.6, note: 'Used by stage 6.' }, 'Saved — receipt f-9 is kind=operator_price forever.', ['STALE: this price is 31h old — beyond the 24h window. Verdicts built on it say so.', 'Used by stage 6.']],
    [{ ok: true, stale: true, provenance_note: 'Read as of, not live.' }, 'Saved — receipt  is kind=user_supplied forever.', ['STALE: this price is 24+h old — beyond the 24h window. Verdicts built on it say so.', 'Read as of, not live.']],
    [{ ok: true, status: 'skipped', fetch_id: 3 }, 'Skipped — the stage reports unknown rather than guessing.', []],
  ])('the receipt of %j', (answer, headline, lines) => {
    expect(receiptView(SubmitInputAnswer.parse(answer))).toEqual({ headline, lines });
  });
});
