export interface SwitchProps {
  on: boolean;
  label: string;
  disabled?: boolean;
  onChange: (on: boolean) => void;
}

/** An on/off switch; its tooltip says what pressing it does. */
export function Switch({ on, label, disabled = false, onChange }: SwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      className="switch"
      aria-checked={on}
      aria-label={label}
      title={on ? 'Turn off' : 'Turn on'}
      disabled={disabled}
      onClick={() => onChange(!on)}
    >
      <span className="switch-thumb" aria-hidden="true" />
    </button>
  );
}
