// The research profile form's rules: its starting state, the extra choices a
// stored profile brings, risk lowering, the split check and the record sent.
import {
  BENCHMARKS,
  CONFIRMATION_PHRASE,
  CUSTOM_SPLIT_ID,
  DEFAULT_HOME_CURRENCY,
  SECTOR_CAPS,
  SINGLE_NAME_CAPS,
  SPLITS,
  type ChoiceOption,
  type SplitOption,
  type SplitTriple,
} from './options';

type Maybe<T> = T | null | undefined;

/** A profile as the core answers it: every member optional, extra members kept. */
export interface StoredProfile {
  horizon?: Maybe<string>;
  goals?: Maybe<readonly string[]>;
  markets?: Maybe<readonly string[]>;
  experience?: Maybe<string>;
  interests?: Maybe<readonly string[]>;
  update_frequency?: Maybe<string>;
  risk_comfort?: Maybe<string>;
  consent?: Maybe<boolean>;
  standing_benchmark?: Maybe<string>;
  core_pct?: Maybe<number>;
  satellite_pct?: Maybe<number>;
  cash_pct?: Maybe<number>;
  single_name_cap_pct?: Maybe<number>;
  sector_cap_pct?: Maybe<number>;
  home_currency?: Maybe<string>;
  tax_regime?: Maybe<string>;
  too_hard?: Maybe<readonly string[]>;
  exclusions?: Maybe<readonly string[]>;
  [extra: string]: unknown;
}

export interface ProfileForm {
  horizon: string;
  goals: string[];
  markets: string[];
  experience: string;
  interests: string[];
  update_frequency: string;
  risk_comfort: string;
  standing_benchmark: string;
  split: string;
  single_name_cap: string;
  sector_cap: string;
  home_currency: string;
  tax_regime: string;
  too_hard: string[];
  exclusions: string;
  consent: boolean;
  confirmation: string;
}

/** The record `profile.save` stores. */
export interface ProfileRecord {
  horizon: string;
  goals: string[];
  markets: string[];
  experience: string;
  interests: string[];
  update_frequency: string;
  risk_comfort: string;
  consent: boolean;
  standing_benchmark: string;
  core_pct: number | null;
  satellite_pct: number | null;
  cash_pct: number | null;
  single_name_cap_pct: number | null;
  sector_cap_pct: number | null;
  home_currency: string;
  tax_regime: string;
  too_hard: string[];
  exclusions: string[];
  created_ts?: unknown;
}

const text = (value: Maybe<string>): string => value ?? '';
const list = (value: Maybe<readonly string[]>): string[] => [...(value ?? [])];
const numberText = (value: Maybe<number>): string => (typeof value === 'number' ? String(value) : '');

/** The stored split as a triple, or undefined when any part is missing. */
export function storedSplit(profile: StoredProfile | undefined): SplitTriple | undefined {
  const { core_pct: core, satellite_pct: satellite, cash_pct: cash } = profile ?? {};
  if (typeof core !== 'number' || typeof satellite !== 'number' || typeof cash !== 'number') return undefined;
  return [core, satellite, cash];
}

const sameTriple = (a: SplitTriple, b: SplitTriple) => a[0] === b[0] && a[1] === b[1] && a[2] === b[2];

function initialSplit(profile: StoredProfile | undefined): string {
  const triple = storedSplit(profile);
  if (!triple) return '';
  return SPLITS.find((preset) => sameTriple(preset.triple, triple))?.id ?? CUSTOM_SPLIT_ID;
}

export function initialForm(profile?: StoredProfile): ProfileForm {
  return {
    horizon: text(profile?.horizon),
    goals: list(profile?.goals),
    markets: list(profile?.markets),
    experience: text(profile?.experience),
    interests: list(profile?.interests),
    update_frequency: text(profile?.update_frequency),
    risk_comfort: text(profile?.risk_comfort),
    standing_benchmark: text(profile?.standing_benchmark),
    split: initialSplit(profile),
    single_name_cap: numberText(profile?.single_name_cap_pct),
    sector_cap: numberText(profile?.sector_cap_pct),
    home_currency: profile?.home_currency ?? DEFAULT_HOME_CURRENCY,
    tax_regime: text(profile?.tax_regime),
    too_hard: list(profile?.too_hard),
    exclusions: list(profile?.exclusions).join(', '),
    consent: profile?.consent ?? false,
    confirmation: '',
  };
}

/** The benchmark choices, with a stored benchmark outside the list added as itself. */
export function benchmarkOptions(profile?: StoredProfile): ChoiceOption[] {
  const stored = profile?.standing_benchmark;
  if (!stored || BENCHMARKS.some((b) => b.id === stored)) return [...BENCHMARKS];
  return [...BENCHMARKS, { id: stored, label: stored }];
}

function capOptions(base: readonly ChoiceOption[], stored: Maybe<number>): ChoiceOption[] {
  if (typeof stored !== 'number') return [...base];
  const id = String(stored);
  if (base.some((cap) => cap.id === id)) return [...base];
  return [...base, { id, label: `${id}%`, caption: 'Your current cap.' }];
}

export const singleNameCapOptions = (profile?: StoredProfile) => capOptions(SINGLE_NAME_CAPS, profile?.single_name_cap_pct);
export const sectorCapOptions = (profile?: StoredProfile) => capOptions(SECTOR_CAPS, profile?.sector_cap_pct);

/** The split presets, with "Keep current split" when the stored split matches none of them. */
export function splitOptions(profile?: StoredProfile): SplitOption[] {
  const triple = storedSplit(profile);
  if (!triple || SPLITS.some((preset) => sameTriple(preset.triple, triple))) return [...SPLITS];
  const [core, satellite, cash] = triple;
  return [
    ...SPLITS,
    {
      id: CUSTOM_SPLIT_ID,
      label: 'Keep current split',
      caption: `${core}% core · ${satellite}% satellite · ${cash}% cash`,
      triple,
    },
  ];
}

/** conservative 0, aggressive 2, anything else (moderate, empty) 1. */
export function riskRank(comfort: string): number {
  if (comfort === 'conservative') return 0;
  if (comfort === 'aggressive') return 2;
  return 1;
}

export interface BaselineSources {
  learned?: string | undefined;
  given?: string | undefined;
  profile?: StoredProfile | undefined;
}

/** The risk comfort the form compares against; undefined on a first onboarding. */
export function riskBaseline({ learned, given, profile }: BaselineSources): string | undefined {
  if (learned !== undefined) return learned;
  if (given !== undefined) return given;
  if (profile) return profile.risk_comfort ?? '';
  return undefined;
}

export const isLowering = (chosen: string, baseline: string | undefined): boolean =>
  baseline !== undefined && riskRank(chosen) < riskRank(baseline);

export const confirmationMatches = (typed: string): boolean => typed.trim().toLowerCase() === CONFIRMATION_PHRASE;

/** The chosen split's triple, or undefined when none is chosen. */
export function chosenSplit(form: ProfileForm, profile?: StoredProfile): SplitTriple | undefined {
  if (form.split === CUSTOM_SPLIT_ID) return storedSplit(profile);
  return SPLITS.find((preset) => preset.id === form.split)?.triple;
}

export function splitInRange(triple: SplitTriple | undefined): boolean {
  if (!triple) return true;
  const total = triple[0] + triple[1] + triple[2];
  return total >= 98 && total <= 102;
}

const sorted = (values: readonly string[]): string[] => [...values].sort();
const capNumber = (value: string): number | null => (value === '' ? null : Number(value));

export function parseExclusions(field: string): string[] {
  return sorted(
    field
      .split(',')
      .map((part) => part.trim())
      .filter((part) => part !== ''),
  );
}

export function buildRecord(form: ProfileForm, profile?: StoredProfile): ProfileRecord {
  const split = chosenSplit(form, profile);
  const currency = form.home_currency.trim().toUpperCase();
  const record: ProfileRecord = {
    horizon: form.horizon,
    goals: sorted(form.goals),
    markets: sorted(form.markets),
    experience: form.experience,
    interests: sorted(form.interests),
    update_frequency: form.update_frequency,
    risk_comfort: form.risk_comfort,
    consent: form.consent,
    standing_benchmark: form.standing_benchmark,
    core_pct: split ? split[0] : null,
    satellite_pct: split ? split[1] : null,
    cash_pct: split ? split[2] : null,
    single_name_cap_pct: capNumber(form.single_name_cap),
    sector_cap_pct: capNumber(form.sector_cap),
    home_currency: currency === '' ? DEFAULT_HOME_CURRENCY : currency,
    tax_regime: form.tax_regime === 'india' || form.tax_regime === 'us' ? form.tax_regime : '',
    too_hard: sorted(form.too_hard),
    exclusions: parseExclusions(form.exclusions),
  };
  const created = profile?.['created_ts'];
  if (created !== undefined && created !== null && created !== '') record.created_ts = created;
  return record;
}
