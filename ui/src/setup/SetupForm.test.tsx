import { act, fireEvent, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { SetupForm } from './SetupForm';
import { renderApp, resetApp, settle } from '../../tests/support/render-app';


beforeEach(() => {
  resetApp({ phase: 'setup' });
});

const launch = () => screen.getByRole('button', { name: 'Launch Corvane' }) as HTMLButtonElement;

describe('the setup form', () => {
  it('starts on OpenAI with its default model, and enables launch once a key is typed', () => {
    renderApp(<SetupForm />);
    expect(screen.getByRole('button', { name: 'OpenAI' }).getAttribute('aria-pressed')).toBe('true');
    expect((screen.getByRole('combobox', { name: 'Model' }) as HTMLSelectElement).value).toBe('gpt-6-luna');
    expect(launch().disabled).toBe(true);
    const key = screen.getByLabelText('API key', { selector: 'input' }) as HTMLInputElement;
    expect([key.type, key.getAttribute('autocomplete'), key.getAttribute('spellcheck')]).toEqual(['password', 'off', 'false']);
    fireEvent.change(key, { target: { value: '   ' } });
    expect(launch().disabled).toBe(true);
    fireEvent.change(key, { target: { value: 'sk-1' } });
    expect(launch().disabled).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'Show API key' }));
    expect(key.type).toBe('text');
  });

  it('lists the other 22 providers under "More…", grouped, without the on-ramp ones', () => {
    renderApp(<SetupForm />);
    fireEvent.click(screen.getByRole('button', { name: 'More…' }));
    const select = screen.getByRole('combobox', { name: 'Other providers' });
    const groups = [...select.querySelectorAll('optgroup')].map((group) => group.label);
    expect(groups).toEqual(['Coding plans I already pay for', 'Labs', 'Fast / cheap', 'Local / advanced']);
    const values = within(select).getAllByRole('option').map((option) => (option as HTMLOptionElement).value);
    expect(values).toHaveLength(23);
    expect(values[0]).toBe('');
    for (const onRamp of ['codex', 'openai', 'openrouter']) expect(values).not.toContain(onRamp);
    expect(screen.getByRole('button', { name: 'Less' })).toBeTruthy();
  });

  it.each([
    { id: 'zai_coding', tos: true, note: false },
    { id: 'anthropic', tos: false, note: true },
    { id: 'local', tos: false, note: false },
  ])('$id: plans caption $tos, note $note', ({ id, tos, note }) => {
    renderApp(<SetupForm />);
    fireEvent.click(screen.getByRole('button', { name: 'More…' }));
    fireEvent.change(screen.getByRole('combobox', { name: 'Other providers' }), { target: { value: id } });
    expect(screen.queryByText('This points a key you already have at research — vendor ToS still apply.') !== null).toBe(tos);
    expect(screen.queryByText(/Pro isn't eligible\./) !== null).toBe(note);
  });

  it('hides the key field for ChatGPT and keeps launch disabled until approval', async () => {
    renderApp(<SetupForm />);
    fireEvent.click(screen.getByRole('button', { name: 'ChatGPT (Codex subscription)' }));
    await act(settle);
    expect(screen.queryByLabelText('API key', { selector: 'input' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Sign in with ChatGPT' })).toBeTruthy();
    expect(launch().disabled).toBe(true);
  });
});
