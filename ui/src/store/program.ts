// What each kind of pane runs.
import type { SessionKind } from './types';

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
  /** Nolvi's hook program, run by Codex after every turn; absent when agent hooks are off. */
  hookProgram?: string | null;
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
    const notify = p.hookProgram && !p.windows ? ` -c ${codexNotifyOption(p.hookProgram)}` : '';
    const codex = `codex${notify}${p.codexSessionId ? ` resume ${p.codexSessionId}` : ''}`;
    // The agent starts a moment after its shell, once the terminal has its size.
    return p.windows
      ? { command: 'cmd.exe', args: ['/c', `timeout /t 1 /nobreak >nul & ${codex}`] }
      : { command: p.shell, args: ['-i', '-l', '-c', `sleep 0.4 && exec ${codex}`] };
  }
  return p.windows ? { command: 'cmd.exe', args: [] } : { command: p.shell, args: ['-l'] };
}

/** The text between single quotes, as a POSIX shell reads it back unchanged. */
function shellQuote(text: string): string {
  return `'${text.replaceAll("'", `'\\''`)}'`;
}

/** A TOML basic string. */
const tomlString = (text: string): string =>
  `"${text.replace(/[\\"]/g, (c) => `\\${c}`).replace(/[\u0000-\u001f\u007f]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`)}"`;

/**
 * Codex's `-c` option that runs Nolvi's hook program after every turn with the
 * pane's id. Any `-c` makes Codex run the program from the pane's own process
 * (a plain `codex` may hand it to a shared server started in another pane), and
 * the id is an argument, expanded by the pane's shell from its own
 * NOLVI_PANE_ID, which the backend sets to a UUID.
 */
export function codexNotifyOption(hookProgram: string): string {
  return `${shellQuote(`notify=[${tomlString(hookProgram)},"--codex","`)}"$NOLVI_PANE_ID"${shellQuote('"]')}`;
}

export const isWindows = (): boolean => navigator.userAgent.includes('Windows');
