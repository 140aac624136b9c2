/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_PAPERLARK_RELEASES_URL?: string;
  readonly VITE_PAPERLARK_RELEASE_PAGE?: string;
  readonly VITE_PAPERLARK_BUILD_ID?: string;
}
