// Saving the research profile: the checks before anything is sent, then a
// fresh read of the stored risk comfort (the profile may have changed
// elsewhere since the form opened), then the save itself.
import { errorText } from '../bridge/error-text';
import { CONFIRM_LOWERING_ERROR, SPLIT_RANGE_ERROR } from './options';
import {
  buildRecord,
  chosenSplit,
  confirmationMatches,
  isLowering,
  splitInRange,
  type ProfileForm,
  type ProfileRecord,
  type StoredProfile,
} from './rules';

export interface ProfileStore {
  read(): Promise<{ profile?: StoredProfile | null | undefined }>;
  save(record: ProfileRecord): Promise<unknown>;
}

export type SaveOutcome =
  | { kind: 'saved' }
  | { kind: 'refused'; error: string; learnedBaseline?: string };

/** The checks that need no core: the lowering confirmation and the split total. */
export function checkBeforeSave(form: ProfileForm, baseline: string | undefined, profile?: StoredProfile): string | undefined {
  if (isLowering(form.risk_comfort, baseline) && !confirmationMatches(form.confirmation)) return CONFIRM_LOWERING_ERROR;
  if (!splitInRange(chosenSplit(form, profile))) return SPLIT_RANGE_ERROR;
  return undefined;
}

export async function saveProfileForm(
  form: ProfileForm,
  profile: StoredProfile | undefined,
  baseline: string | undefined,
  store: ProfileStore,
): Promise<SaveOutcome> {
  const refusal = checkBeforeSave(form, baseline, profile);
  if (refusal) return { kind: 'refused', error: refusal };
  const record = buildRecord(form, profile);
  try {
    const current = await store.read();
    const serverBaseline = current.profile ? (current.profile.risk_comfort ?? '') : baseline;
    if (isLowering(form.risk_comfort, serverBaseline) && !confirmationMatches(form.confirmation)) {
      return {
        kind: 'refused',
        error: CONFIRM_LOWERING_ERROR,
        ...(serverBaseline === undefined ? {} : { learnedBaseline: serverBaseline }),
      };
    }
    await store.save(record);
    return { kind: 'saved' };
  } catch (failure) {
    return { kind: 'refused', error: errorText(failure) };
  }
}
