import { Button } from '../ui/Button';
import type { Method } from './texts';

export interface MethodButtonsProps {
  method: Method | null;
  locked: boolean;
  appleAvailable: boolean;
  onStart: (method: Method) => void;
}

export function MethodButtons({ method, locked, appleAvailable, onStart }: MethodButtonsProps) {
  return (
    <div className="signin-methods">
      <Button icon="google-logo" disabled={locked} onClick={() => onStart('google')}>
        {method === 'google' ? 'Waiting for Google…' : 'Continue with Google'}
      </Button>
      {appleAvailable ? (
        <Button icon="apple-logo" disabled={locked} onClick={() => onStart('apple')}>
          Continue with Apple
        </Button>
      ) : null}
      <Button icon="smartphone" disabled={locked} onClick={() => onStart('device')}>
        Sign in on another device
      </Button>
    </div>
  );
}
