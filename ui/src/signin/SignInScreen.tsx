// The sign-in screen (phase "sign-in"). Every account step is a host command;
// the screen only shows where the attempt is and offers the matching retry.
import { useEffect, useState } from 'react';
import { useStore } from 'zustand';
import { devicePhrase } from '../platform';
import { appStore, useAppStore } from '../store/app-store';
import { copyText } from '../ui/copy-text';
import { useEntryFocus } from '../ui/entry-focus';
import { isBlocked, SignInController } from './controller';
import { EmailForm } from './EmailForm';
import { MethodButtons } from './MethodButtons';
import { RetryButtons } from './RetryButtons';
import { SignInFooter } from './SignInFooter';
import { SignInNotices } from './SignInNotices';
import { DeviceBlock, PasteBlock, WaitBlock } from './WaitBlocks';
import './signin.css';

// Lets the benchmark time the heading's first paint (Element Timing).
const HEADING_TIMING = { elementtiming: 'sign-in-heading' };

const copy = (text: string) => {
  copyText(text).catch(() => undefined);
};

export function SignInScreen() {
  const [controller] = useState(() => new SignInController({ store: appStore }));
  const view = useStore(controller.view);
  const signingOut = useAppStore((state) => state.signingOut);
  const appleAvailable = useAppStore((state) => state.appleAvailable);
  const signedIn = useAppStore((state) => state.session !== null);
  // A start under way is not offered again: the retry is for a start that ended.
  const coreStarting = useAppStore((state) => state.conn === 'connecting');
  const heading = useEntryFocus<HTMLHeadingElement>();

  // On entry, and whenever a sign-out ends, read the session record again.
  useEffect(() => {
    if (!signingOut) void controller.loadSessionRecord();
  }, [controller, signingOut]);
  useEffect(() => () => controller.close(), [controller]);

  const blocked = isBlocked(view.session);
  const locked = view.method !== null || view.emailIntent !== null || signingOut || blocked || view.retryBusy;

  return (
    <main className="signin" aria-label="Sign in">
      <div className="signin-column">
        <header className="signin-brand">
          <img src="/logo.png" alt="" width={56} height={56} />
          <h1 className="signin-product">Corvane</h1>
          <p className="signin-tag">Local-first portfolio research</p>
        </header>
        <section className="card signin-card" aria-labelledby="signin-heading">
          <h2 id="signin-heading" className="signin-heading" tabIndex={-1} ref={heading} {...HEADING_TIMING}>
            Sign in to continue
          </h2>
          <p className="signin-lede">
            Corvane is free. An account is required so a support request can be tied to a real person, and so we can
            reach you about updates. Your keys, holdings, and research stay on {devicePhrase()} either way.
          </p>
          <MethodButtons
            method={view.method}
            locked={locked}
            appleAvailable={appleAvailable}
            onStart={(method) => void controller.startMethod(method)}
          />
          <p className="signin-separator">
            <span>or use your email</span>
          </p>
          <EmailForm
            intent={view.emailIntent}
            note={view.emailNote}
            locked={locked}
            onRequest={(intent, email, password, onSignedIn) =>
              void controller.emailRequest(intent, email, password, onSignedIn)
            }
          />
          <RetryButtons
            signoutPending={view.session?.signout_pending === true}
            verificationRetry={view.session?.session === 'retry'}
            retryBusy={view.retryBusy}
            canRetryCore={signedIn && !coreStarting && view.method === null && !signingOut && !blocked}
            onRetrySignOut={() => void controller.retrySignOut()}
            onRetryVerification={() => void controller.retryVerification()}
            onRetryCore={() => void controller.retryCoreStartup()}
          />
          {view.method !== null && view.waitLine ? (
            <WaitBlock line={view.waitLine} onCancel={() => void controller.cancel()} />
          ) : null}
          {view.method === 'device' && view.device ? <DeviceBlock device={view.device} onCopy={copy} /> : null}
          {view.method === 'google' && view.link ? (
            <PasteBlock
              link={view.link}
              browserFailed={view.unopenedLink === view.link}
              pasted={view.pasted}
              error={view.pasteError}
              onPasted={(text) => controller.setPasted(text)}
              onSubmit={() => void controller.submitPaste()}
              onCopy={copy}
            />
          ) : null}
          <SignInNotices sessionNotice={view.session?.notice ?? null} />
        </section>
        <SignInFooter />
      </div>
    </main>
  );
}
