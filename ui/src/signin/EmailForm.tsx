// The e-mail form. The password lives only in its input: it is read when a
// request is sent and cleared once the account signed in.
import { useRef, useState, type FormEvent } from 'react';
import { Button } from '../ui/Button';
import type { EmailIntent, EmailNote } from './controller';
import { NoticeLine } from '../ui/NoticeLine';
import { EMAIL_DEFAULT_LINE, SIGNED_UP_HINT } from './texts';

export interface EmailFormProps {
  intent: EmailIntent | null;
  note: EmailNote | null;
  locked: boolean;
  onRequest: (intent: EmailIntent, email: string, password: string, onSignedIn: () => void) => void;
}

export function EmailForm({ intent, note, locked, onRequest }: EmailFormProps) {
  const [email, setEmail] = useState('');
  const password = useRef<HTMLInputElement>(null);
  const run = (next: EmailIntent) => {
    if (locked) return;
    onRequest(next, email, password.current?.value ?? '', () => {
      if (password.current) password.current.value = '';
    });
  };
  const submit = (event: FormEvent) => {
    event.preventDefault();
    run('signin');
  };
  return (
    <form className="email-form" aria-label="Email sign-in" onSubmit={submit}>
      <label className="field">
        <span className="field-label">Email</span>
        <input
          type="email"
          maxLength={254}
          autoComplete="username"
          spellCheck={false}
          value={email}
          onChange={(event) => setEmail(event.target.value)}
        />
      </label>
      <label className="field">
        <span className="field-label">Password</span>
        <input ref={password} type="password" maxLength={72} autoComplete="current-password" />
      </label>
      <div className="email-actions">
        <Button type="submit" variant="primary" busy={intent === 'signin'} disabled={locked}>
          Sign in
        </Button>
        <Button busy={intent === 'signup'} disabled={locked} onClick={() => run('signup')}>
          Sign up
        </Button>
      </div>
      <div className="email-links">
        <Button variant="quiet" size="small" busy={intent === 'reset'} disabled={locked} onClick={() => run('reset')}>
          Forgot password?
        </Button>
        <Button variant="quiet" size="small" busy={intent === 'resend'} disabled={locked} onClick={() => run('resend')}>
          Resend confirmation email
        </Button>
      </div>
      {note ? (
        <>
          <NoticeLine alert={note.alert}>{note.text}</NoticeLine>
          {note.alert && note.hint ? <p className="notice-hint">{SIGNED_UP_HINT}</p> : null}
        </>
      ) : (
        <p className="notice-line" role="status">
          {EMAIL_DEFAULT_LINE}
        </p>
      )}
    </form>
  );
}
