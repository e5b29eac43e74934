import { describe, expect, it } from 'vitest';
import { briefBody } from '../../ops/research-ops';
import { addWritten, briefRequest, canFile, toggleChosen, type BriefDraft } from './brief-draft';

const empty: BriefDraft = { edge: '', chosen: [], written: [] };

describe('the brief draft', () => {
  it('counts a text once, chosen or written, and ignores blanks', () => {
    let draft = toggleChosen(empty, 'Margins fall below 20%');
    draft = addWritten(draft, '  Margins fall below 20% ');
    draft = addWritten(draft, '   ');
    draft = addWritten(draft, 'Attrition above 25%');
    draft = addWritten(draft, 'Attrition above 25%');
    expect(draft).toEqual({ edge: '', chosen: ['Margins fall below 20%'], written: ['Attrition above 25%'] });
    expect(toggleChosen(draft, 'Margins fall below 20%').chosen).toEqual([]);
  });

  it('files only with an edge sentence and three falsifiers', () => {
    const two = { edge: 'Edge', chosen: ['a'], written: ['b'] };
    expect(canFile(two)).toBe(false);
    expect(canFile({ ...two, written: ['b', 'c'] })).toBe(true);
    expect(canFile({ ...two, edge: '  ', written: ['b', 'c'] })).toBe(false);
  });

  it('sends a skip as an unapproved override with the trimmed sentence everywhere', () => {
    const body = briefBody(briefRequest('TCS', { edge: '  The market misses the deal pipeline. ', chosen: ['a'], written: ['b'] }, false));
    expect(body).toEqual({
      subject: 'TCS',
      question: 'The market misses the deal pipeline.',
      research_question: 'The market misses the deal pipeline.',
      edge_sentence: 'The market misses the deal pipeline.',
      falsifiers: ['a', 'b'],
      approved: false,
      brief: { research_question: 'The market misses the deal pipeline.', edge_sentence: 'The market misses the deal pipeline.', falsifiers: ['a', 'b'] },
      override_brief: true,
    });
    expect(briefBody(briefRequest('TCS', { edge: 'E', chosen: [], written: ['a', 'b', 'c'] }, true))).not.toHaveProperty('override_brief');
  });
});
