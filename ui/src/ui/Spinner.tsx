export interface SpinnerProps {
  size?: 'mini' | 'small' | 'large';
  label?: string;
}

export function Spinner({ size = 'small', label = 'Working' }: SpinnerProps) {
  return (
    <span className={`spinner spinner-${size}`} role="status" aria-label={label}>
      <span className="spinner-ring" aria-hidden="true" />
    </span>
  );
}
