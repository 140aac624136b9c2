import { StrictMode } from 'react';
import { SettingsProvider } from '../model/settings/SettingsProvider';
import { App } from '../app/App';
import { ErrorBoundary } from '../views/ErrorBoundary';

/** The whole view tree, from the outside in; the page mounts it and the build pre-renders it. */
export function AppTree() {
  return (
    <StrictMode>
      <SettingsProvider>
        <ErrorBoundary label="Paperlark">
          <App />
        </ErrorBoundary>
      </SettingsProvider>
    </StrictMode>
  );
}
