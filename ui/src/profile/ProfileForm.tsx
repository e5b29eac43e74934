// The research profile form, for the first onboarding and, in editing mode,
// for the Preferences pane. Nothing is saved before the save button.
import { useMemo, useState, type FormEvent } from 'react';
import { operations } from '../ops/operations';
import { devicePhrase } from '../platform';
import { Button } from '../ui/Button';
import { useEntryFocus } from '../ui/entry-focus';
import { Banner } from '../ui/surfaces';
import { MultiChoice, QuestionCard, SingleChoice } from './ChoiceGroups';
import {
  CONFIRMATION_PHRASE,
  EXPERIENCE_LEVELS,
  GOALS,
  HORIZONS,
  INTERESTS,
  MARKETS,
  RISK_COMFORTS,
  TAX_REGIMES,
  TOO_HARD,
  UPDATE_FREQUENCIES,
} from './options';
import { QUESTIONS } from './questions';
import {
  benchmarkOptions,
  initialForm,
  isLowering,
  riskBaseline,
  sectorCapOptions,
  singleNameCapOptions,
  splitOptions,
  type ProfileForm as FormState,
  type ProfileRecord,
  type StoredProfile,
} from './rules';
import { saveProfileForm, type ProfileStore } from './save';
import './profile.css';

export interface ProfileFormProps {
  profile?: StoredProfile | undefined;
  riskBaseline?: string | undefined;
  editing?: boolean;
  onSaved: () => void;
  onSkip?: () => void;
  onDelete?: () => void;
  onDone?: () => void;
}

const coreProfileStore: ProfileStore = {
  read: () => operations.profile(),
  save: (record: ProfileRecord) => operations.saveProfile(record as unknown as Record<string, unknown>),
};

export function ProfileForm({ profile, riskBaseline: given, editing = false, onSaved, onSkip, onDelete, onDone }: ProfileFormProps) {
  const [form, setForm] = useState<FormState>(() => initialForm(profile));
  const [learned, setLearned] = useState<string | undefined>(undefined);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const heading = useEntryFocus<HTMLHeadingElement>();
  const options = useMemo(
    () => ({
      benchmarks: benchmarkOptions(profile),
      splits: splitOptions(profile),
      singleName: singleNameCapOptions(profile),
      sector: sectorCapOptions(profile),
    }),
    [profile],
  );

  const set = <K extends keyof FormState>(key: K) => (value: FormState[K]) => setForm((current) => ({ ...current, [key]: value }));
  const baseline = riskBaseline({ learned, given, profile });
  const lowering = isLowering(form.risk_comfort, baseline);

  const save = async () => {
    if (!form.consent || busy) return;
    setError(null);
    setBusy(true);
    const outcome = await saveProfileForm(form, profile, baseline, coreProfileStore);
    setBusy(false);
    if (outcome.kind === 'saved') {
      onSaved();
      return;
    }
    if (outcome.learnedBaseline !== undefined) setLearned(outcome.learnedBaseline);
    setError(outcome.error);
  };

  // Enter in a field saves, as the button would; without consent the disabled button leaves the form waiting.
  const submit = (event: FormEvent) => {
    event.preventDefault();
    void save();
  };
  // On its own screen the form's title is the page's heading; in Settings it sits under the surface's.
  const Heading = editing ? 'h2' : 'h1';

  return (
    <form className="profile-form" onSubmit={submit}>
      <header className="profile-header">
        <Heading className="profile-heading" tabIndex={-1} ref={heading}>
          {editing ? 'Research Profile' : 'Tailor your research'}
        </Heading>
        <p className="muted">
          {editing
            ? 'Edit or delete your research profile. Changes apply to future research sessions.'
            : 'A few optional questions so Corvane can emphasise the right research depth, markets, and terminology. Skip any or all — you can set this later in Settings.'}
        </p>
      </header>
      <QuestionCard title={QUESTIONS.horizon[0]} explanation={QUESTIONS.horizon[1]}>
        <SingleChoice label={QUESTIONS.horizon[0]} options={HORIZONS} value={form.horizon} onChange={set('horizon')} />
      </QuestionCard>
      <QuestionCard title={QUESTIONS.goals[0]} explanation={QUESTIONS.goals[1]}>
        <MultiChoice label={QUESTIONS.goals[0]} options={GOALS} values={form.goals} onChange={set('goals')} />
      </QuestionCard>
      <QuestionCard title={QUESTIONS.markets[0]} explanation={QUESTIONS.markets[1]}>
        <MultiChoice label={QUESTIONS.markets[0]} options={MARKETS} values={form.markets} onChange={set('markets')} />
      </QuestionCard>
      <QuestionCard title={QUESTIONS.experience[0]} explanation={QUESTIONS.experience[1]}>
        <SingleChoice label={QUESTIONS.experience[0]} options={EXPERIENCE_LEVELS} value={form.experience} onChange={set('experience')} />
      </QuestionCard>
      <QuestionCard title={QUESTIONS.interests[0]} explanation={QUESTIONS.interests[1]}>
        <MultiChoice label={QUESTIONS.interests[0]} options={INTERESTS} values={form.interests} onChange={set('interests')} />
      </QuestionCard>
      <QuestionCard title={QUESTIONS.frequency[0]} explanation={QUESTIONS.frequency[1]}>
        <SingleChoice label={QUESTIONS.frequency[0]} options={UPDATE_FREQUENCIES} value={form.update_frequency} onChange={set('update_frequency')} />
      </QuestionCard>
      <QuestionCard title={QUESTIONS.risk[0]} explanation={QUESTIONS.risk[1]}>
        <SingleChoice label={QUESTIONS.risk[0]} options={RISK_COMFORTS} value={form.risk_comfort} onChange={set('risk_comfort')} />
        {lowering ? (
          <label className="field">
            <span className="field-label">
              You are lowering your risk comfort. Type “{CONFIRMATION_PHRASE}” to confirm.
            </span>
            <input
              className="text-input"
              placeholder={CONFIRMATION_PHRASE}
              autoComplete="off"
              value={form.confirmation}
              onChange={(event) => set('confirmation')(event.target.value)}
            />
          </label>
        ) : null}
      </QuestionCard>
      <QuestionCard title={QUESTIONS.currency[0]} explanation={QUESTIONS.currency[1]}>
        <label className="field">
          <span className="field-label">Home currency</span>
          <input
            className="text-input mono"
            placeholder="INR"
            value={form.home_currency}
            onChange={(event) => set('home_currency')(event.target.value)}
          />
        </label>
        <label className="field">
          <span className="field-label">Exclusions (comma-separated)</span>
          <input
            className="text-input"
            placeholder="e.g. tobacco, defence"
            aria-label="Excluded companies or sectors, comma separated"
            value={form.exclusions}
            onChange={(event) => set('exclusions')(event.target.value)}
          />
        </label>
      </QuestionCard>
      <QuestionCard title={QUESTIONS.benchmark[0]} explanation={QUESTIONS.benchmark[1]}>
        <SingleChoice label={QUESTIONS.benchmark[0]} options={options.benchmarks} value={form.standing_benchmark} onChange={set('standing_benchmark')} />
      </QuestionCard>
      <QuestionCard title={QUESTIONS.split[0]} explanation={QUESTIONS.split[1]}>
        <SingleChoice label={QUESTIONS.split[0]} options={options.splits} value={form.split} onChange={set('split')} />
      </QuestionCard>
      <section className="card question-card" aria-label={`${QUESTIONS.singleName[0]} and ${QUESTIONS.sector[0]}`}>
        <h2 className="question-title">{QUESTIONS.singleName[0]}</h2>
        <p className="caption">{QUESTIONS.singleName[1]}</p>
        <SingleChoice label={QUESTIONS.singleName[0]} options={options.singleName} value={form.single_name_cap} onChange={set('single_name_cap')} />
        <hr className="question-rule" />
        <h2 className="question-title">{QUESTIONS.sector[0]}</h2>
        <p className="caption">{QUESTIONS.sector[1]}</p>
        <SingleChoice label={QUESTIONS.sector[0]} options={options.sector} value={form.sector_cap} onChange={set('sector_cap')} />
      </section>
      <QuestionCard title={QUESTIONS.tax[0]} explanation={QUESTIONS.tax[1]}>
        <SingleChoice label={QUESTIONS.tax[0]} options={TAX_REGIMES} value={form.tax_regime} onChange={set('tax_regime')} />
      </QuestionCard>
      <QuestionCard title={QUESTIONS.tooHard[0]} explanation={QUESTIONS.tooHard[1]}>
        <MultiChoice label={QUESTIONS.tooHard[0]} options={TOO_HARD} values={form.too_hard} onChange={set('too_hard')} />
      </QuestionCard>
      <section className="card question-card consent-card">
        <label className="choice">
          <input type="checkbox" checked={form.consent} onChange={(event) => set('consent')(event.target.checked)} />
          <span className="choice-label">I consent to Corvane storing these answers locally</span>
        </label>
        <p className="caption">
          Stored only on {devicePhrase()} in the Corvane database. Never transmitted. You can review, edit, or delete your
          profile at any time in Settings.
        </p>
      </section>
      {error ? <Banner tone="bad">{error}</Banner> : null}
      <div className="profile-actions">
        {!editing && onSkip ? (
          <Button variant="ghost" disabled={busy} onClick={onSkip}>
            Skip
          </Button>
        ) : null}
        {editing && onDelete ? (
          <Button variant="danger" disabled={busy} onClick={onDelete}>
            Delete Profile
          </Button>
        ) : null}
        {editing && onDone ? <Button onClick={onDone}>Done</Button> : null}
        <Button type="submit" variant="primary" busy={busy} disabled={!form.consent}>
          {editing ? 'Save Changes' : 'Save Profile'}
        </Button>
      </div>
    </form>
  );
}
