import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles/app.css';
import { startDiagnostics } from './settings/diagnostics';
import { SettingsProvider } from './settings/SettingsProvider';
import { App } from './shell/App';
import { ErrorBoundary } from './shell/ErrorBoundary';
import './shell/useReadyShow';
import { installWindowOpenOverride } from './shell/windowOps';

startDiagnostics();
installWindowOpenOverride();
document.addEventListener('contextmenu', (event) => event.preventDefault(), { capture: true });

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <SettingsProvider>
        <ErrorBoundary label="Paperlark">
          <App />
        </ErrorBoundary>
      </SettingsProvider>
    </StrictMode>,
  );
}
