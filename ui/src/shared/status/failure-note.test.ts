import { describe, expect, it } from 'vitest';
import { appStore, INITIAL_FIELDS } from '../../store/app-store';
import { failureNote, setFailureNote } from './failure-note';

describe('the failure note', () => {
  it('holds the last text written, clears on null, and is gone after sign-out', () => {
    appStore.setState({ ...INITIAL_FIELDS });
    setFailureNote('The isolated research worker failed.');
    setFailureNote('The research run reached its safety limit before the final audit completed.');
    expect(failureNote()).toBe('The research run reached its safety limit before the final audit completed.');
    setFailureNote(null);
    expect(failureNote()).toBeNull();

    setFailureNote('The core returned no valid next step for this research run.');
    appStore.getState().signOut();
    expect(failureNote()).toBeNull();
  });
});
