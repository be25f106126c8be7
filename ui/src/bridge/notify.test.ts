// @vitest-environment jsdom
// The permission decision lives for the life of the page, so each case loads a fresh module.
type Permission = 'granted' | 'denied' | 'default';

function fakeNotifications(permission: Permission, answer: Permission | Error) {
  const shown: Array<[string, NotificationOptions | undefined]> = [];
  const Fake = vi.fn(function (this: unknown, title: string, options?: NotificationOptions) {
    shown.push([title, options]);
  }) as unknown as ReturnType<typeof vi.fn> & { requestPermission: ReturnType<typeof vi.fn> };
  Object.assign(Fake, {
    permission,
    requestPermission: vi.fn(async () => {
      if (answer instanceof Error) throw answer;
      return answer;
    }),
  });
  vi.stubGlobal('Notification', Fake);
  return { Fake, shown };
}

async function freshModule() {
  vi.resetModules();
  return import('./notify');
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('ensureNotificationPermission', () => {
  it.each<[Permission, Permission | Error, boolean, boolean]>([
    ['granted', 'denied', true, false],
    ['default', 'granted', true, true],
    ['default', 'denied', false, true],
    ['denied', 'granted', true, true],
    ['denied', 'denied', false, true],
    ['default', new Error('no bus'), false, true],
  ])('permission %s, answer %s: allowed %s', async (permission, answer, allowed, asked) => {
    const { Fake } = fakeNotifications(permission, answer);
    const { ensureNotificationPermission } = await freshModule();
    expect(await ensureNotificationPermission()).toBe(allowed);
    expect(Fake.requestPermission).toHaveBeenCalledTimes(asked ? 1 : 0);
  });

  it('decides once; calls while deciding are refused', async () => {
    const { Fake } = fakeNotifications('default', 'granted');
    const { ensureNotificationPermission } = await freshModule();
    const first = ensureNotificationPermission();
    expect(await ensureNotificationPermission()).toBe(false);
    expect(await first).toBe(true);
    expect(await ensureNotificationPermission()).toBe(true);
    expect(Fake.requestPermission).toHaveBeenCalledTimes(1);
  });

  it('is refused where the page has no notifications', async () => {
    vi.stubGlobal('Notification', undefined);
    const { ensureNotificationPermission } = await freshModule();
    expect(await ensureNotificationPermission()).toBe(false);
  });
});

describe('notifyIdle', () => {
  it.each<[string, boolean, boolean, DocumentVisibilityState, string, boolean]>([
    ['the watched active pane', true, true, 'visible', '/r', false],
    ['another pane', false, true, 'visible', '/r', true],
    ['the active pane of an unfocused window', true, false, 'visible', '/r', true],
    ['the active pane of a hidden page', true, true, 'hidden', '', true],
  ])('for %s', async (_, active, focused, visibility, cwd, shows) => {
    const { shown } = fakeNotifications('granted', 'granted');
    vi.spyOn(document, 'hasFocus').mockReturnValue(focused);
    vi.spyOn(document, 'visibilityState', 'get').mockReturnValue(visibility);
    const { notifyIdle } = await freshModule();
    await notifyIdle('api / claude', cwd, active);
    expect(shown).toEqual(shows ? [['api / claude is idle', { body: cwd || 'Claude Code is waiting for you.' }]] : []);
  });

  it('shows nothing without permission', async () => {
    const { shown } = fakeNotifications('denied', 'denied');
    const { notifyIdle } = await freshModule();
    await notifyIdle('x', '/r', false);
    expect(shown).toEqual([]);
  });

  it('survives a notification that cannot be shown', async () => {
    const { Fake } = fakeNotifications('granted', 'granted');
    Fake.mockImplementation(() => {
      throw new Error('no notification service');
    });
    const { notifyIdle } = await freshModule();
    await expect(notifyIdle('x', '/r', false)).resolves.toBeUndefined();
    expect(Fake).toHaveBeenCalledTimes(1);
  });
});
