import { Component, type ErrorInfo, type ReactNode } from 'react';

interface Props {
  label?: string;
  resetKey?: unknown;
  children: ReactNode;
}

interface State {
  error: unknown;
  failed: boolean;
  resetKey: unknown;
}

/** Shows a recoverable panel in place of a subtree that failed to render. */
export class ErrorBoundary extends Component<Props, State> {
  state: State = { error: null, failed: false, resetKey: this.props.resetKey };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error, failed: true };
  }

  static getDerivedStateFromProps(props: Props, state: State): Partial<State> | null {
    if (props.resetKey !== state.resetKey) return { resetKey: props.resetKey, error: null, failed: false };
    return null;
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('Paperlark render error', this.props.label ?? 'Paperlark', error, info.componentStack);
  }

  private readonly retry = () => this.setState({ error: null, failed: false });

  render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    const label = this.props.label ?? 'Paperlark';
    return (
      <div className="pk-crash" role="alert">
        <div className="pk-crash-panel">
          <h2>{`${label} crashed`}</h2>
          <p>This view hit a rendering error. Reload this view, or close and reopen the document if the file is malformed.</p>
          <button type="button" className="pk-button is-primary" aria-label={`Reload ${label}`} onClick={this.retry}>
            Reload
          </button>
        </div>
      </div>
    );
  }
}
