import { describe, expect, it } from 'vitest';
import { evidenceRefusalText, isRefused, requestRefusalText } from './core-refusals';

describe('refusals of the core', () => {
  it.each([
    [{ error_code: 'as_of_required', detail: 'as_of missing' }, 'A timestamp is required — a value without one is never accepted.'],
    [{ error_code: 'upload_content_required' }, 'Upload a file or paste text.'],
    [{ error_code: 'value_out_of_range', detail: 'A share of revenue must be between 0 and 100.' }, 'A share of revenue must be between 0 and 100.'],
    [{ error_code: 'value_out_of_range' }, 'The core rejected the input (value_out_of_range).'],
    [{ error_code: 'toString' }, 'The core rejected the input (toString).'],
    [{ detail: 'Locked.' }, 'Locked.'],
    [{}, 'The core rejected the input.'],
  ])('evidence %j reads %s', (answer, text) => {
    expect(evidenceRefusalText(answer)).toBe(text);
  });

  it.each([
    [{ error_code: 'macro_source_host_invalid' }, 'The source host must be a bare hostname you read the figure on — e.g. rbi.org.in, with no https:// and no path.'],
    [{ error_code: 'macro_source_label_required', detail: 'x' }, 'Name the document — e.g. "RBI Monetary Policy Statement, 2026-08-06".'],
    [{ error_code: 'bad_request', detail: 'CSV has no header row.' }, 'CSV has no header row.'],
    [{ error_code: 'bad_request' }, 'The core rejected the request.'],
    [{ error_code: 'unreadable_period' }, 'The core rejected the request (unreadable_period).'],
    [{ detail: 'Nope.' }, 'Nope.'],
    [{}, 'The core rejected the request.'],
  ])('statements and macro %j read %s', (answer, text) => {
    expect(requestRefusalText(answer)).toBe(text);
  });

  it('counts a write as refused at 400 and above or with ok false', () => {
    expect([isRefused(400, { ok: true }), isRefused(200, { ok: false }), isRefused(200, {}), isRefused(399, { ok: true })]).toEqual([true, true, false, false]);
  });
});
