import type { ButtonHTMLAttributes, ReactNode } from 'react';
import { Icon } from './Icon';
import { Spinner } from './Spinner';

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

export function Button({ variant = 'default', size = 'normal', icon, busy = false, busyLabel = 'Working', disabled, className, children, ...rest }: ButtonProps) {
  const classes = ['btn', `btn-${variant}`, size === 'small' ? 'btn-small' : '', className ?? ''].filter(Boolean).join(' ');
  return (
    <button type="button" {...rest} className={classes} disabled={disabled === true || busy} aria-busy={busy || undefined}>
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
  /** While busy the icon gives way to a spinner with this label, and the button is disabled. */
  busy?: boolean;
  busyLabel?: string;
}

export function IconButton({ label, icon, help, active, busy = false, busyLabel = 'Working', disabled, className, ...rest }: IconButtonProps) {
  return (
    <button
      type="button"
      {...rest}
      className={['icon-btn', className ?? ''].filter(Boolean).join(' ')}
      aria-label={label}
      title={help ?? label}
      aria-pressed={active === undefined ? undefined : active}
      disabled={disabled === true || busy}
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

export function LabelButton({ title, icon, help, spokenLabel, className, ...rest }: LabelButtonProps) {
  return (
    <button
      type="button"
      {...rest}
      className={['label-btn', className ?? ''].filter(Boolean).join(' ')}
      title={help}
      aria-label={spokenLabel}
    >
      {icon ? <Icon name={icon} size={12} /> : null}
      <span>{title}</span>
    </button>
  );
}
