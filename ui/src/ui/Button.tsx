import { useState, type ButtonHTMLAttributes, type FocusEvent, type MouseEvent, type ReactNode } from 'react';
import { Icon } from './Icon';
import { Spinner } from './Spinner';

type NativeButton = Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'title'>;
type Handlers = Pick<NativeButton, 'onClick' | 'onFocus' | 'onBlur'>;

/**
 * Chromium takes the focus from a button that gets the `disabled` attribute and
 * drops it on the page, so a keyboard user loses their place when a pressed
 * button turns busy. A busy button, and one that turns unavailable while it holds
 * the focus, stays focusable instead: it says `aria-disabled` and ignores
 * activation (Enter, Space and clicks all arrive as a click) until it is available
 * again or the focus moves on.
 */
function useUnavailable(unavailable: boolean, busy: boolean, { onClick, onFocus, onBlur }: Handlers) {
  const [focused, setFocused] = useState(false);
  const held = unavailable && (busy || focused);
  return {
    disabled: unavailable && !held,
    'aria-disabled': held ? ('true' as const) : undefined,
    onFocus: (event: FocusEvent<HTMLButtonElement>) => {
      setFocused(true);
      onFocus?.(event);
    },
    onBlur: (event: FocusEvent<HTMLButtonElement>) => {
      // Switching windows blurs the button but leaves it the active element.
      setFocused(document.activeElement === event.currentTarget);
      onBlur?.(event);
    },
    onClick: (event: MouseEvent<HTMLButtonElement>) => {
      if (held) {
        // Also keeps a busy submit button from sending its form again.
        event.preventDefault();
        return;
      }
      onClick?.(event);
    },
  };
}

export interface ButtonProps extends NativeButton {
  variant?: 'default' | 'primary' | 'danger' | 'ghost' | 'quiet';
  size?: 'normal' | 'small';
  icon?: string;
  busy?: boolean;
  /** What the spinner says while busy ("Working" when not given). */
  busyLabel?: string;
  title?: string;
  children?: ReactNode;
}

export function Button({ variant = 'default', size = 'normal', icon, busy = false, busyLabel = 'Working', disabled, className, children, onClick, onFocus, onBlur, ...rest }: ButtonProps) {
  const classes = ['btn', `btn-${variant}`, size === 'small' ? 'btn-small' : '', className ?? ''].filter(Boolean).join(' ');
  const state = useUnavailable(disabled === true || busy, busy, { onClick, onFocus, onBlur });
  return (
    <button type="button" {...rest} {...state} className={classes} aria-busy={busy || undefined}>
      {busy ? <Spinner size="mini" label={busyLabel} /> : icon ? <Icon name={icon} size={13} weight={variant === 'primary' ? 'semibold' : 'medium'} /> : null}
      {children}
    </button>
  );
}

export interface IconButtonProps extends NativeButton {
  label: string;
  icon: string;
  help?: string;
  active?: boolean;
  /** While busy the icon gives way to a spinner with this label, and the button does nothing. */
  busy?: boolean;
  busyLabel?: string;
}

export function IconButton({ label, icon, help, active, busy = false, busyLabel = 'Working', disabled, className, onClick, onFocus, onBlur, ...rest }: IconButtonProps) {
  const state = useUnavailable(disabled === true || busy, busy, { onClick, onFocus, onBlur });
  return (
    <button
      type="button"
      {...rest}
      {...state}
      className={['icon-btn', className ?? ''].filter(Boolean).join(' ')}
      aria-label={label}
      title={help ?? label}
      aria-pressed={active === undefined ? undefined : active}
      aria-busy={busy || undefined}
    >
      {busy ? <Spinner size="mini" label={busyLabel} /> : <Icon name={icon} size={13} />}
    </button>
  );
}

export interface LabelButtonProps extends NativeButton {
  title: string;
  icon?: string;
  help?: string;
  spokenLabel?: string;
}

export function LabelButton({ title, icon, help, spokenLabel, disabled, className, onClick, onFocus, onBlur, ...rest }: LabelButtonProps) {
  const state = useUnavailable(disabled === true, false, { onClick, onFocus, onBlur });
  return (
    <button
      type="button"
      {...rest}
      {...state}
      className={['label-btn', className ?? ''].filter(Boolean).join(' ')}
      title={help}
      aria-label={spokenLabel}
    >
      {icon ? <Icon name={icon} size={12} /> : null}
      <span>{title}</span>
    </button>
  );
}
