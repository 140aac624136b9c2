/// The About section: version, build and web view, links to the site and support.
import { openExternal } from '../../host';
import { BUILD_ID, SUPPORT_EMAIL, WEBSITE, webViewVersion } from '../../model/settings/about';
import { APP_VERSION } from '../../model/settings/updates';

export function AboutSection() {
  const open = (url: string) => void openExternal(url).catch(() => {});
  return (
    <div className="pk-about">
      <div className="pk-about-name">
        Paper<span className="pk-accent-text">lark</span>
      </div>
      <p>A local-first document and image workstation for reading, editing, and inspecting files on your own machine.</p>
      <p className="pk-muted">{`Version ${APP_VERSION} · ${webViewVersion()} · fully offline`}</p>
      <p className="pk-muted pk-mono">{`Build ${BUILD_ID}`}</p>
      <div className="pk-button-row">
        <button type="button" className="pk-link" onClick={() => open(`mailto:${SUPPORT_EMAIL}`)}>
          {SUPPORT_EMAIL}
        </button>
        <button type="button" className="pk-link" onClick={() => open(WEBSITE)}>
          {WEBSITE.replace(/^https:\/\//, '')}
        </button>
      </div>
    </div>
  );
}
