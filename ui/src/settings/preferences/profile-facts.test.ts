import { describe, expect, it } from 'vitest';
import { profileFacts, profileIsEmpty } from './profile-facts';

describe('the research-profile card', () => {
  it.each([
    ['no profile', null, true],
    ['only consent and a currency', { consent: true, home_currency: 'INR' }, true],
    ['blank answers', { horizon: '  ', goals: [] }, true],
    ['one answer', { update_frequency: 'weekly' }, false],
  ])('%s counts as empty: %s', (_case, profile, empty) => {
    expect(profileIsEmpty(profile)).toBe(empty);
  });

  it('names each answer by its option, keeps unknown ids, and always shows consent', () => {
    const facts = profileFacts({ horizon: 'long_term', goals: ['income', 'space_race'], markets: [], risk_comfort: 'aggressive', consent: false });
    expect(facts).toEqual([
      { label: 'Horizon', value: 'Long-term investing' },
      { label: 'Goals', value: 'Income / dividends, space_race' },
      { label: 'Risk comfort', value: 'Aggressive' },
      { label: 'Consent', value: 'not granted', tone: 'warn' },
    ]);
  });
});
