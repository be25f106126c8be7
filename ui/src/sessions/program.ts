// What each kind of pane runs.
import { invoke } from '../bridge/bridge';
import type { SessionKind } from '../store/types';

export interface Program {
  command: string;
  args: string[];
}

export interface ProgramInputs {
  /** Conversation id of a Claude pane. */
  claudeSessionId?: string;
  /** The conversation's transcript exists, so Claude resumes it. */
  resume?: boolean;
  hookSettingsPath?: string | null;
  codexSessionId?: string;
  windows: boolean;
  /** The user's login shell (not used on Windows). */
  shell: string;
}

export function programFor(kind: SessionKind, p: ProgramInputs): Program {
  if (kind === 'claude') {
    const args = [p.resume ? '--resume' : '--session-id', p.claudeSessionId ?? ''];
    if (p.hookSettingsPath) args.push('--settings', p.hookSettingsPath);
    return { command: 'claude', args };
  }
  if (kind === 'codex') {
    const codex = p.codexSessionId ? `codex resume ${p.codexSessionId}` : 'codex';
    // The agent starts a moment after its shell, once the terminal has its size.
    return p.windows
      ? { command: 'cmd.exe', args: ['/c', `timeout /t 1 /nobreak >nul & ${codex}`] }
      : { command: p.shell, args: ['-i', '-l', '-c', `sleep 0.4 && exec ${codex}`] };
  }
  return p.windows ? { command: 'cmd.exe', args: [] } : { command: p.shell, args: ['-l'] };
}

export const isWindows = (): boolean => navigator.userAgent.includes('Windows');

let shell: Promise<string> | null = null;

/** The user's login shell, asked of the backend once per page. */
export function loginShell(): Promise<string> {
  shell ??= invoke<string>('default_shell').then(
    (path) => (typeof path === 'string' && path ? path : '/bin/sh'),
    () => '/bin/sh',
  );
  return shell;
}
