import { useUnavailable } from './useUnavailable';

export interface SwitchProps {
  on: boolean;
  label: string;
  disabled?: boolean;
  onChange: (on: boolean) => void;
}

/** An on/off switch; its tooltip says what pressing it does. A switch that turns busy once pressed keeps the focus. */
export function Switch({ on, label, disabled = false, onChange }: SwitchProps) {
  const state = useUnavailable(disabled, false, { onClick: () => onChange(!on) });
  return (
    <button
      type="button"
      role="switch"
      className="switch"
      aria-checked={on}
      aria-label={label}
      title={on ? 'Turn off' : 'Turn on'}
      {...state}
    >
      <span className="switch-thumb" aria-hidden="true" />
    </button>
  );
}
