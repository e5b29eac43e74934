import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { RefreshDiff, RevisionDiff } from '../../ops/schemas/research';
import { WhatChanged } from './WhatChanged';

describe('what changed', () => {
  it('opens to both sections, an empty one saying nothing changed', () => {
    render(<WhatChanged refreshDiff={RefreshDiff.parse({})} revisionDiff={RevisionDiff.parse({ previous_revision: 1, verdict_diff: [{ field: '<img src=x>', previous: false, current: true }] })} />);
    fireEvent.click(screen.getByRole('button', { name: 'What changed' }));
    expect(screen.getByRole('region', { name: 'Since the last refresh of this revision' }).textContent).toContain('Nothing in the verdict changed.');
    const revision = screen.getByRole('region', { name: 'Since revision 1' });
    expect(revision.textContent).toContain('<img src=x>');
    expect(revision.textContent).toContain('no to yes');
    expect(revision.querySelector('img')).toBeNull();
  });
});
