import { useAppStore } from '../store/app-store';
import { NoticeLine } from '../ui/NoticeLine';
import { SIGNING_OUT_TEXT } from './texts';

export function SignInNotices({ sessionNotice }: { sessionNotice: string | null }) {
  const signingOut = useAppStore((state) => state.signingOut);
  const lastError = useAppStore((state) => state.lastError);
  const launchError = useAppStore((state) => state.launchError);
  // A session that cannot be verified also fails the core's start with the
  // same sentence: it is said once.
  const raised = lastError || launchError;
  const failure = raised && raised.trim() !== sessionNotice?.trim() ? raised : null;
  return (
    <div className="signin-notices">
      {signingOut ? <NoticeLine alert={false}>{SIGNING_OUT_TEXT}</NoticeLine> : null}
      {sessionNotice ? <NoticeLine alert>{sessionNotice}</NoticeLine> : null}
      {failure ? <NoticeLine alert>{failure}</NoticeLine> : null}
    </div>
  );
}
