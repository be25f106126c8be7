// What this machine has, asked of the backend once per page: the answers do
// not change while the page lives.
import { invoke } from './bridge';

/** One backend answer per page, with `fallback` for a missing or failed one. */
function askOnce<T>(command: string, accept: (answer: unknown) => answer is T, fallback: T): () => Promise<T> {
  let asked: Promise<T> | null = null;
  return () => {
    asked ??= invoke<unknown>(command).then(
      (answer) => (accept(answer) ? answer : fallback),
      () => fallback,
    );
    return asked;
  };
}

const nonEmpty = (answer: unknown): answer is string => typeof answer === 'string' && answer !== '';

/** The user's login shell. */
export const loginShell = askOnce('default_shell', nonEmpty, '/bin/sh');

/** Nolvi's hook program beside the executable; null when it is not installed. */
export const nolviHookProgram = askOnce<string | null>('nolvi_hook_program', nonEmpty, null);

/** The user's profile folder. */
export const homeFolder = askOnce('default_cwd', nonEmpty, '/');
