// The desktop notification that a Claude pane has finished a burst of work.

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

export async function notifyIdle(label: string, cwd: string, isActivePane: boolean): Promise<void> {
  // The user is looking at this very pane.
  if (isActivePane && document.hasFocus() && document.visibilityState === 'visible') return;
  if (!(await ensureNotificationPermission())) return;
  try {
    new Notification(`${label} is idle`, { body: cwd || 'Claude Code is waiting for you.' });
  } catch {
    // A notification that cannot be shown is not worth interrupting anything.
  }
}
