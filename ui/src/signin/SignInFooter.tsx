import { commands } from '../bridge/commands';
import { useAppVersion } from '../store/version-store';
import { PRIVACY_URL, TERMS_URL } from '../shared/vendor-site';

const open = (url: string) => {
  commands.openExternal(url).catch(() => undefined);
};

export function SignInFooter() {
  const { version } = useAppVersion();
  return (
    <footer className="signin-footer">
      <button type="button" className="link-button" onClick={() => open(PRIVACY_URL)}>
        Privacy
      </button>
      <button type="button" className="link-button" onClick={() => open(TERMS_URL)}>
        Terms
      </button>
      <span className="signin-version">v{version}</span>
    </footer>
  );
}
