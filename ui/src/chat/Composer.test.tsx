import { fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { appStore } from '../store/app-store';
import { Composer, type ComposerProps } from './Composer';
import { setChatNotice } from './chat-notice';

function renderComposer(overrides: Partial<ComposerProps> = {}) {
  const props: ComposerProps = {
    running: false,
    busy: false,
    hasTurns: false,
    meter: null,
    onSend: vi.fn(),
    onStop: vi.fn(),
    onDismissBusy: vi.fn(),
    onCopyConversation: vi.fn(),
    onClearHistory: vi.fn(),
    ...overrides,
  };
  render(<Composer {...props} />);
  return props;
}

afterEach(() => {
  appStore.getState().setChatDraft('');
  setChatNotice(null);
});

describe('the composer', () => {
  it('sends on Enter only, never on Shift+Enter, during composition or while a turn runs', () => {
    appStore.getState().setChatDraft('question');
    const props = renderComposer();
    const field = screen.getByRole('textbox', { name: 'Message Corva' });
    fireEvent.keyDown(field, { key: 'Enter', shiftKey: true });
    fireEvent.keyDown(field, { key: 'Enter', isComposing: true });
    fireEvent.compositionEnd(field);
    fireEvent.keyDown(field, { key: 'Enter', keyCode: 229 });
    expect(props.onSend).not.toHaveBeenCalled();
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(props.onSend).toHaveBeenCalledTimes(1);
  });

  it('offers Stop in place of Send while a turn runs, and Enter does nothing', () => {
    appStore.getState().setChatDraft('question');
    const props = renderComposer({ running: true });
    expect(screen.queryByRole('button', { name: 'Send message' })).toBeNull();
    fireEvent.keyDown(screen.getByRole('textbox', { name: 'Message Corva' }), { key: 'Enter' });
    expect(props.onSend).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Stop' }));
    expect(props.onStop).toHaveBeenCalledTimes(1);
  });

  it('disables Send for a blank draft, clears a draft, and shows the notices', () => {
    appStore.getState().setChatDraft('   ');
    const props = renderComposer({ busy: true });
    expect((screen.getByRole('button', { name: 'Send message' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Clear the message' }));
    expect(appStore.getState().chatDraft).toBe('');
    expect(screen.queryByRole('button', { name: 'Clear the message' })).toBeNull();
    expect(screen.getByText('The core is still finishing the previous request — retry in a moment.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(props.onDismissBusy).toHaveBeenCalled();
  });
});
