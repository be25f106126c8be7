import { Component, type ReactNode } from 'react';

interface State {
  error: unknown;
}

/** A render error shows its stack and a retry instead of a blank window. */
export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error };
  }

  render() {
    const { error } = this.state;
    if (error === null) return this.props.children;
    const text = error instanceof Error ? (error.stack ?? String(error)) : String(error);
    return (
      <div className="render-error">
        <h2>Nolvi render error</h2>
        <pre>{text}</pre>
        <button onClick={() => this.setState({ error: null })}>Retry</button>
      </div>
    );
  }
}
