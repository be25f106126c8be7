import { Component, type ReactNode } from 'react';

/** The error's text and its stack; WebKit's stacks leave the text out. */
export function errorText(error: unknown): string {
  if (!(error instanceof Error) || !error.stack) return String(error);
  const head = String(error);
  return error.stack.includes(head) ? error.stack : `${head}\n${error.stack}`;
}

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
    const text = errorText(error);
    return (
      <div className="render-error">
        <h2>Nolvi render error</h2>
        <pre>{text}</pre>
        <button onClick={() => this.setState({ error: null })}>Retry</button>
      </div>
    );
  }
}
