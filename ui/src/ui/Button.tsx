import type { ButtonHTMLAttributes, ReactNode } from 'react';
import { Icon } from './Icon';
import { Spinner } from './Spinner';
import { useUnavailable } from './useUnavailable';

type NativeButton = Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'title'>;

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
