import { codexNotifyOption, programFor, type ProgramInputs } from './program';
import type { SessionKind } from './types';

describe('programFor', () => {
  const unix: ProgramInputs = { windows: false, shell: '/usr/bin/fish' };
  const windows: ProgramInputs = { windows: true, shell: '' };

  it.each<[string, SessionKind, ProgramInputs, string, string[]]>([
    ['a new Claude conversation', 'claude', { ...unix, claudeSessionId: 'c1' }, 'claude', ['--session-id', 'c1']],
    ['a resumed Claude conversation', 'claude', { ...unix, claudeSessionId: 'c1', resume: true }, 'claude', ['--resume', 'c1']],
    [
      'Claude with hook settings',
      'claude',
      { ...unix, claudeSessionId: 'c1', hookSettingsPath: '/h/s.json' },
      'claude',
      ['--session-id', 'c1', '--settings', '/h/s.json'],
    ],
    ['Codex through the login shell', 'codex', unix, '/usr/bin/fish', ['-i', '-l', '-c', 'sleep 0.4 && exec codex']],
    [
      'a resumed Codex session',
      'codex',
      { ...unix, codexSessionId: 'x-1' },
      '/usr/bin/fish',
      ['-i', '-l', '-c', 'sleep 0.4 && exec codex resume x-1'],
    ],
    [
      'Codex reporting its turns to the pane',
      'codex',
      { ...unix, hookProgram: '/opt/nolvi/nolvi-hook', codexSessionId: 'x-1' },
      '/usr/bin/fish',
      ['-i', '-l', '-c', `sleep 0.4 && exec codex -c 'notify=["/opt/nolvi/nolvi-hook","--codex","'"$NOLVI_PANE_ID"'"]' resume x-1`],
    ],
    ['Codex on Windows', 'codex', windows, 'cmd.exe', ['/c', 'timeout /t 1 /nobreak >nul & codex']],
    ['a login shell', 'shell', unix, '/usr/bin/fish', ['-l']],
    ['a shell on Windows', 'shell', windows, 'cmd.exe', []],
  ])('%s', (_, kind, inputs, command, args) => {
    expect(programFor(kind, inputs)).toEqual({ command, args });
  });
});

describe('the Codex notify option', () => {
  it.each([
    ['/opt/nolvi/nolvi-hook', `'notify=["/opt/nolvi/nolvi-hook","--codex","'"$NOLVI_PANE_ID"'"]'`],
    // A single quote ends the shell's quoting; a TOML string escapes " and \.
    [`/o'b/"q"\\x/nolvi-hook`, `'notify=["/o'\\''b/\\"q\\"\\\\x/nolvi-hook","--codex","'"$NOLVI_PANE_ID"'"]'`],
  ])('for %s', (program, option) => expect(codexNotifyOption(program)).toBe(option));
});
