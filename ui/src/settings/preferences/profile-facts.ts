// What the research-profile card shows of a stored profile.
import { EXPERIENCE_LEVELS, GOALS, HORIZONS, MARKETS, RISK_COMFORTS, type ChoiceOption } from '../../profile/options';
import type { StoredProfile } from '../../profile/rules';

export interface ProfileFact {
  label: string;
  value: string;
  tone?: 'ok' | 'warn';
}

const nonEmpty = (value: unknown): boolean =>
  typeof value === 'string' ? value.trim() !== '' : Array.isArray(value) ? value.length > 0 : false;

/** No profile, or none of the seven answers given. */
export function profileIsEmpty(profile: StoredProfile | null | undefined): boolean {
  if (!profile) return true;
  const answers = [profile.horizon, profile.goals, profile.markets, profile.experience, profile.interests, profile.update_frequency, profile.risk_comfort];
  return !answers.some(nonEmpty);
}

const labelOf = (options: readonly ChoiceOption[], id: string): string => options.find((option) => option.id === id)?.label ?? id;

export function profileFacts(profile: StoredProfile): ProfileFact[] {
  const facts: ProfileFact[] = [];
  const single = (label: string, options: readonly ChoiceOption[], value: unknown) => {
    if (typeof value === 'string' && value.trim() !== '') facts.push({ label, value: labelOf(options, value) });
  };
  const many = (label: string, options: readonly ChoiceOption[], value: unknown) => {
    if (Array.isArray(value) && value.length > 0) facts.push({ label, value: value.map((id) => labelOf(options, String(id))).join(', ') });
  };
  single('Horizon', HORIZONS, profile.horizon);
  many('Goals', GOALS, profile.goals);
  many('Markets', MARKETS, profile.markets);
  single('Experience', EXPERIENCE_LEVELS, profile.experience);
  single('Risk comfort', RISK_COMFORTS, profile.risk_comfort);
  facts.push(profile.consent === true ? { label: 'Consent', value: 'granted', tone: 'ok' } : { label: 'Consent', value: 'not granted', tone: 'warn' });
  return facts;
}
