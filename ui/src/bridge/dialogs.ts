// Native desktop dialogs and services of the window. The page's confirm is
// answered by a native dialog (and by WebDriver's alert endpoints in tests);
// the rest are commands of the window itself.
import { invoke } from './bridge';

/** Shows a message box; not awaited by callers that only inform. */
export function message(text: string): Promise<void> {
  return invoke<null>('dialog_message', { text }).then(() => undefined);
}

/** A native OK/Cancel question, answered asynchronously. */
export function confirm(question: string): Promise<boolean> {
  // Deferred so the caller's event handler finishes before the dialog opens.
  return new Promise((resolve) => setTimeout(() => resolve(window.confirm(question)), 0));
}

/** A native Yes/No question with a title and a warning icon. */
export function ask(question: string, title: string): Promise<boolean> {
  return invoke<boolean>('dialog_ask', { question, title });
}

/** The native folder chooser: one folder, or null when cancelled. */
export function chooseFolder(): Promise<string | null> {
  return invoke<string | null>('dialog_open_folder', {});
}

/** Starts the application again (after an update). */
export function restartApp(): Promise<void> {
  return invoke<null>('app_restart', {}).then(() => undefined);
}
