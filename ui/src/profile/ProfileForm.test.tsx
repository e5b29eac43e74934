import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { ProfileForm } from './ProfileForm';
import type { StoredProfile } from './rules';


const radio = (group: string, label: string) =>
  screen.getByRole('radiogroup', { name: group }).querySelector<HTMLInputElement>(`input[value="${label}"]`) as HTMLInputElement;

describe('the profile form', () => {
  it('clears a radio question on a second click, and saves only after consent', () => {
    render(<ProfileForm onSaved={() => undefined} onSkip={() => undefined} />);
    const longTerm = radio('Research horizon', 'long_term');
    fireEvent.click(longTerm);
    expect(longTerm.checked).toBe(true);
    fireEvent.click(longTerm);
    expect(longTerm.checked).toBe(false);

    const save = screen.getByRole('button', { name: 'Save Profile' }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    fireEvent.click(screen.getByRole('checkbox', { name: 'I consent to Corvane storing these answers locally' }));
    expect(save.disabled).toBe(false);
    expect(screen.getByRole('button', { name: 'Skip' })).toBeTruthy();
  });

  it.each<[string, StoredProfile | undefined, string | undefined, string, boolean]>([
    ['first onboarding', undefined, undefined, 'conservative', false],
    ['editing an aggressive profile', { risk_comfort: 'aggressive' }, 'aggressive', 'moderate', true],
    ['editing a profile without a comfort', {}, undefined, 'conservative', true],
    ['raising the comfort', { risk_comfort: 'moderate' }, 'moderate', 'aggressive', false],
  ])('%s asks for the phrase: %s', (_name, profile, baseline, choice, asks) => {
    render(<ProfileForm profile={profile} riskBaseline={baseline} editing onSaved={() => undefined} />);
    fireEvent.click(radio('Risk comfort', choice));
    const label = 'You are lowering your risk comfort. Type “lower my risk comfort” to confirm.';
    expect(screen.queryByText(label) !== null).toBe(asks);
  });

  it('preselects "Keep current split" for a split that is no preset, and refuses one that does not add up', async () => {
    const onSaved = vi.fn();
    const { unmount } = render(
      <ProfileForm profile={{ core_pct: 70, satellite_pct: 20, cash_pct: 10 }} editing onSaved={onSaved} />,
    );
    expect(radio('Core, satellite, cash', 'custom').checked).toBe(true);
    expect(screen.getByText('70% core · 20% satellite · 10% cash')).toBeTruthy();
    unmount();

    render(<ProfileForm profile={{ core_pct: 90, satellite_pct: 20, cash_pct: 10, consent: true }} editing onSaved={onSaved} />);
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Save Changes' }));
    });
    expect(screen.getByRole('alert').textContent).toContain('Allocation must total 98–102%.');
    expect(onSaved).not.toHaveBeenCalled();
  });

  it('offers Delete Profile and Done only when editing with those actions', () => {
    render(<ProfileForm editing onSaved={() => undefined} onDelete={() => undefined} onDone={() => undefined} />);
    expect(screen.getByRole('heading', { name: 'Research Profile' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Delete Profile' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Done' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Skip' })).toBeNull();
  });
});
