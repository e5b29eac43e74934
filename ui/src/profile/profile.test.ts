import { describe, expect, it, vi } from 'vitest';
import { CONFIRM_LOWERING_ERROR, SPLIT_RANGE_ERROR } from './options';
import {
  benchmarkOptions,
  buildRecord,
  initialForm,
  isLowering,
  riskBaseline,
  sectorCapOptions,
  singleNameCapOptions,
  splitOptions,
  type ProfileForm,
  type StoredProfile,
} from './rules';
import { saveProfileForm, type ProfileStore } from './save';

const form = (patch: Partial<ProfileForm> = {}, profile?: StoredProfile): ProfileForm => ({
  ...initialForm(profile),
  consent: true,
  ...patch,
});

describe('starting state', () => {
  it('is empty without a profile, with INR as home currency', () => {
    expect(initialForm()).toEqual({
      horizon: '',
      goals: [],
      markets: [],
      experience: '',
      interests: [],
      update_frequency: '',
      risk_comfort: '',
      standing_benchmark: '',
      split: '',
      single_name_cap: '',
      sector_cap: '',
      home_currency: 'INR',
      tax_regime: '',
      too_hard: [],
      exclusions: '',
      consent: false,
      confirmation: '',
    });
  });

  it.each([
    { stored: { core_pct: 60, satellite_pct: 30, cash_pct: 10 }, split: 'balanced', custom: undefined },
    { stored: { core_pct: 70, satellite_pct: 20, cash_pct: 10 }, split: 'custom', custom: '70% core · 20% satellite · 10% cash' },
    { stored: { core_pct: 70, satellite_pct: 20 }, split: '', custom: undefined },
  ])('a stored split $stored preselects "$split"', ({ stored, split, custom }) => {
    expect(initialForm(stored).split).toBe(split);
    const extra = splitOptions(stored).find((option) => option.id === 'custom');
    expect(extra?.caption).toBe(custom);
    if (custom) expect(extra?.label).toBe('Keep current split');
  });

  it('carries stored values over and adds stored choices that are not listed', () => {
    const profile: StoredProfile = {
      exclusions: ['tobacco', 'defence'],
      home_currency: 'usd',
      single_name_cap_pct: 12,
      sector_cap_pct: 30,
      standing_benchmark: 'S&P 500',
      consent: true,
    };
    expect(initialForm(profile)).toMatchObject({
      exclusions: 'tobacco, defence',
      home_currency: 'usd',
      single_name_cap: '12',
      sector_cap: '30',
      consent: true,
    });
    expect(singleNameCapOptions(profile).at(-1)).toEqual({ id: '12', label: '12%', caption: 'Your current cap.' });
    expect(sectorCapOptions(profile)).toHaveLength(3);
    expect(benchmarkOptions(profile).at(-1)).toEqual({ id: 'S&P 500', label: 'S&P 500' });
    expect(benchmarkOptions({ standing_benchmark: 'NIFTY 50' })).toHaveLength(3);
  });
});

describe('risk lowering', () => {
  it.each([
    { sources: {}, chosen: 'conservative', lowering: false, why: 'first onboarding has no baseline' },
    { sources: { profile: {} }, chosen: 'conservative', lowering: true, why: 'an empty stored comfort ranks as moderate' },
    { sources: { profile: { risk_comfort: 'moderate' } }, chosen: 'moderate', lowering: false, why: 'same rank' },
    { sources: { profile: { risk_comfort: 'aggressive' } }, chosen: 'moderate', lowering: true, why: 'lower rank' },
    { sources: { profile: { risk_comfort: 'conservative' } }, chosen: 'aggressive', lowering: false, why: 'raising' },
    { sources: { given: 'aggressive', profile: { risk_comfort: 'conservative' } }, chosen: 'moderate', lowering: true, why: 'the caller baseline wins' },
    { sources: { learned: 'conservative', given: 'aggressive' }, chosen: 'conservative', lowering: false, why: 'the learned baseline wins' },
  ])('$why', ({ sources, chosen, lowering }) => {
    expect(isLowering(chosen, riskBaseline(sources))).toBe(lowering);
  });
});

describe('the record sent', () => {
  it('trims, sorts and defaults as stored, and passes created_ts back', () => {
    const profile: StoredProfile = { created_ts: 1_700_000_000, risk_comfort: 'moderate', core_pct: 70, satellite_pct: 20, cash_pct: 10 };
    const record = buildRecord(
      form(
        {
          goals: ['income', 'education'],
          exclusions: ' tobacco, ,defence ,, ',
          home_currency: ' usd ',
          tax_regime: 'none',
          single_name_cap: '10',
          split: 'custom',
        },
        profile,
      ),
      profile,
    );
    expect(record).toMatchObject({
      goals: ['education', 'income'],
      exclusions: ['defence', 'tobacco'],
      home_currency: 'USD',
      tax_regime: '',
      single_name_cap_pct: 10,
      sector_cap_pct: null,
      core_pct: 70,
      satellite_pct: 20,
      cash_pct: 10,
      created_ts: 1_700_000_000,
    });
  });

  it.each([
    { patch: { home_currency: '   ' }, key: 'home_currency', value: 'INR' },
    { patch: { tax_regime: 'us' }, key: 'tax_regime', value: 'us' },
    { patch: { split: '' }, key: 'core_pct', value: null },
    { patch: { split: 'all_in' }, key: 'cash_pct', value: 0 },
    { patch: { markets: ['forex', 'Commodities', 'commodities'] }, key: 'markets', value: ['Commodities', 'commodities', 'forex'] },
  ])('$key from $patch', ({ patch, key, value }) => {
    expect(buildRecord(form(patch))[key as keyof ReturnType<typeof buildRecord>]).toEqual(value);
  });

  it('leaves created_ts out when the edited profile has none', () => {
    expect('created_ts' in buildRecord(form({}, { created_ts: '' }), { created_ts: '' })).toBe(false);
  });
});

describe('saving', () => {
  const store = (stored: StoredProfile | null): ProfileStore & { saved: unknown[] } => {
    const saved: unknown[] = [];
    return { saved, read: vi.fn(async () => ({ ok: true, profile: stored })), save: vi.fn(async (r) => void saved.push(r)) };
  };

  it.each([
    { name: 'first onboarding, no stored profile', stored: null, baseline: undefined, patch: { risk_comfort: 'conservative' }, outcome: 'saved' },
    { name: 'the core holds a riskier profile', stored: { risk_comfort: 'aggressive' }, baseline: undefined, patch: { risk_comfort: 'moderate' }, outcome: CONFIRM_LOWERING_ERROR, learned: 'aggressive' },
    { name: 'lowering confirmed in another case with spaces', stored: null, baseline: 'aggressive', patch: { risk_comfort: 'moderate', confirmation: '  Lower My Risk Comfort ' }, outcome: 'saved' },
    { name: 'lowering unconfirmed', stored: null, baseline: 'aggressive', patch: { risk_comfort: 'moderate', confirmation: 'lower my risk' }, outcome: CONFIRM_LOWERING_ERROR },
  ])('$name', async ({ stored, baseline, patch, outcome, learned }) => {
    const s = store(stored);
    const result = await saveProfileForm(form(patch), undefined, baseline, s);
    if (outcome === 'saved') {
      expect(result).toEqual({ kind: 'saved' });
      expect(s.saved).toHaveLength(1);
    } else {
      expect(result).toMatchObject({ kind: 'refused', error: outcome });
      if (learned) expect(result).toMatchObject({ learnedBaseline: learned });
      expect(s.saved).toHaveLength(0);
    }
  });

  it('refuses a 90/20/10 split before reading anything', async () => {
    const profile = { core_pct: 90, satellite_pct: 20, cash_pct: 10 };
    const s = store(null);
    const result = await saveProfileForm(form({}, profile), profile, undefined, s);
    expect(result).toEqual({ kind: 'refused', error: SPLIT_RANGE_ERROR });
    expect(s.read).not.toHaveBeenCalled();
    expect(await saveProfileForm(form({ split: 'balanced' }, profile), profile, undefined, s)).toEqual({ kind: 'saved' });
  });

  it('shows a failing read or save as its message and keeps nothing', async () => {
    const failing: ProfileStore = { read: async () => Promise.reject(new Error('Core sent unreadable profile.get: invalid')), save: vi.fn() };
    expect(await saveProfileForm(form(), undefined, undefined, failing)).toEqual({
      kind: 'refused',
      error: 'Core sent unreadable profile.get: invalid',
    });
    expect(failing.save).not.toHaveBeenCalled();
  });
});
