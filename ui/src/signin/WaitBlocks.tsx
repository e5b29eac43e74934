// What shows while a browser or device sign-in runs: the wait line, the
// device code, and the way to finish with a pasted address.
import { useId } from 'react';
import { Button } from '../ui/Button';
import { Disclosure } from '../ui/Disclosure';
import { Spinner } from '../ui/Spinner';
import type { DeviceAnswer } from './controller';
import { NoticeLine } from '../ui/NoticeLine';
import { BROWSER_NOT_OPENED_TEXT, codeLabel, shownAddress } from './texts';

export function WaitBlock({ line, onCancel }: { line: string; onCancel: () => void }) {
  return (
    <div className="wait-block">
      <Spinner size="small" label={line} />
      <span className="wait-line">{line}</span>
      <Button size="small" onClick={onCancel}>
        Cancel sign-in
      </Button>
    </div>
  );
}

export function DeviceBlock({ device, onCopy }: { device: DeviceAnswer; onCopy: (text: string) => void }) {
  return (
    <div className="device-block">
      <p>On your phone or another computer, open</p>
      <p className="mono selectable device-address">{shownAddress(device.verification_uri)}</p>
      <p>and enter this code:</p>
      <p className="mono selectable device-code" aria-label={codeLabel(device.user_code)}>
        {device.user_code}
      </p>
      <p className="muted">
        Sign in with Google there, then paste the address Google stops on into that page. Corvane continues by itself.
      </p>
      <Button size="small" icon="copy" onClick={() => onCopy(device.verification_uri)}>
        Copy link
      </Button>
    </div>
  );
}

export interface PasteBlockProps {
  link: string;
  /** The host could not open a browser on the link: say so and show it. */
  browserFailed: boolean;
  pasted: string;
  error: string | null;
  onPasted: (text: string) => void;
  onSubmit: () => void;
  onCopy: (text: string) => void;
}

export function PasteBlock({ link, browserFailed, pasted, error, onPasted, onSubmit, onCopy }: PasteBlockProps) {
  const inputId = useId();
  return (
    <div className="paste-block">
      {browserFailed ? (
        <>
          <NoticeLine alert>{BROWSER_NOT_OPENED_TEXT}</NoticeLine>
          <p className="mono selectable sign-in-link">{link}</p>
        </>
      ) : null}
      {/* Opened by itself once the browser failed: the way on is inside. */}
      <Disclosure
        key={browserFailed ? 'browser-failed' : 'browser-asked'}
        title="No browser opened, or it is on another computer?"
        initiallyExpanded={browserFailed}
      >
        <p>Open the sign-in link in any browser.</p>
        <Button size="small" icon="copy" onClick={() => onCopy(link)}>
          Copy sign-in link
        </Button>
        <p className="muted">
          A browser on another computer ends on an address starting with http://127.0.0.1 that does not load. Copy that
          whole address and paste it here.
        </p>
        <form
          className="paste-form"
          onSubmit={(event) => {
            event.preventDefault();
            onSubmit();
          }}
        >
          <input
            id={inputId}
            className="mono"
            aria-label="Address the browser ended on"
            placeholder="http://127.0.0.1:…/callback?…"
            autoComplete="off"
            spellCheck={false}
            value={pasted}
            onChange={(event) => onPasted(event.target.value)}
          />
          <Button type="submit" disabled={pasted.trim() === ''}>
            Finish sign-in
          </Button>
        </form>
        {error ? <NoticeLine alert>{error}</NoticeLine> : null}
      </Disclosure>
    </div>
  );
}
