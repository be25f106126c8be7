// Desktop notifications about panes: a finished burst of work or turn, and an
// agent waiting for the user.

let decision: boolean | undefined;
let deciding = false;

async function decide(): Promise<boolean> {
  if (typeof Notification === 'undefined') return false;
  // "default" means nobody has been asked yet; only the user can grant it.
  if (Notification.permission === 'granted') return true;
  return (await Notification.requestPermission()) === 'granted';
}

/**
 * Whether notifications may be shown. The first call decides for the life of
 * the page; calls made while it is still deciding answer false.
 */
export async function ensureNotificationPermission(): Promise<boolean> {
  if (decision !== undefined) return decision;
  if (deciding) return false;
  deciding = true;
  try {
    decision = await decide();
  } catch {
    decision = false;
  } finally {
    deciding = false;
  }
  return decision;
}

/** Shows a pane's notification unless the user is looking at that very pane. */
async function notifyPane(title: string, body: string, isActivePane: boolean): Promise<void> {
  if (isActivePane && document.hasFocus() && document.visibilityState === 'visible') return;
  if (!(await ensureNotificationPermission())) return;
  try {
    new Notification(title, { body });
  } catch {
    // A notification that cannot be shown is not worth interrupting anything.
  }
}

export function notifyIdle(label: string, cwd: string, isActivePane: boolean): Promise<void> {
  return notifyPane(`${label} is idle`, cwd || 'Claude Code is waiting for you.', isActivePane);
}

/** The agent asks a question or waits for the next prompt. */
export function notifyNeedsInput(label: string, detail: string, isActivePane: boolean): Promise<void> {
  return notifyPane(`${label} needs your input`, detail, isActivePane);
}
