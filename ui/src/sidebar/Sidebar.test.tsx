// @vitest-environment jsdom
// The sidebar in jsdom: what it draws from the store, and that only the
// changes it shows make it render again.
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { backend, resetStore, workspace } from '../store/testing/fakeBackend';
import { useAppStore, type SessionRecord } from '../store';
import { session } from '../layout/testing/treeFixtures';
import { Sidebar } from './Sidebar';

vi.mock('../bridge/bridge', () => import('../store/testing/fakeBackend').then((m) => m.bridgeModule));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLDivElement;
const renders = () => (window as unknown as { __nolvi_sidebar_renders: number }).__nolvi_sidebar_renders;
const text = (css: string) => [...host.querySelectorAll(css)].map((e) => e.textContent);

function put(sessions: SessionRecord[]) {
  useAppStore.setState({
    sessions: Object.fromEntries(sessions.map((s) => [s.id, { ...s, workspaceId: s.workspaceId === 'ws:1' ? 'ws:a' : s.workspaceId }])),
    order: sessions.map((s) => s.id),
  });
}

beforeEach(async () => {
  resetStore(useAppStore);
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  await act(async () => root.render(<Sidebar />));
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

const patch = (id: string, fields: Partial<SessionRecord>) =>
  act(() => useAppStore.setState((s) => ({ sessions: { ...s.sessions, [id]: { ...s.sessions[id], ...fields } } })));

describe('Sidebar', () => {
  it('shows the note without sessions, and the tree with them', async () => {
    expect(host.querySelector('.sb-note')?.textContent).toBe(
      'No sessions yetClick + Claude to spawn in ~.Click the folder chip above to change folder.',
    );
    expect(host.querySelector<HTMLButtonElement>('.sb-hide-visible')?.disabled).toBe(true);
    await act(async () => put([session('a', { projectRoot: '/r/api', gitBranch: 'main' }), session('b')]));
    expect(host.querySelector('.sb-note')).toBeNull();
    expect(text('.sb-rows .sb-label')).toEqual(['api', 'main', 'a', 'Playground', 'b']);
    expect(text('.sb-hide-visible')).toEqual(['Hide visible (2)']);
    expect(text('.sb-workspace .sb-count')).toEqual(['2']);
    expect(host.querySelector('[title="Delete workspace"]')).toBeNull();
  });

  it('renders one row for a status change and nothing for facts it does not show', async () => {
    await act(async () => put([session('a', { projectRoot: '/r/api' }), session('b', { projectRoot: '/r/api' })]));
    const before = renders();
    await patch('a', { lastActivityAt: 5, currentActivity: 'Reading files', stats: undefined, busyStartedAt: 3 });
    expect(renders() - before).toBe(0);
    await patch('a', { activity: 'working' });
    expect(renders() - before).toBe(1);
    expect(host.querySelector('[data-session-row="a"] .status-dot')?.className).toContain('working');
  });

  it.each([
    [false, 2],
    [true, 1],
  ])('deleting a workspace asks first; yes %s leaves %i', async (yes, left) => {
    backend.on('dialog_ask', () => yes);
    await act(async () => {
      useAppStore.setState((s) => ({ workspaces: [...s.workspaces, workspace('ws:b', 'Side')] }));
      put([session('a'), { ...session('b'), workspaceId: 'ws:b' }]);
    });
    await act(async () => host.querySelector<HTMLButtonElement>('[data-workspace-row="ws:b"] [title="Delete workspace"]')!.click());
    expect(backend.argsOf('dialog_ask')).toEqual([
      { question: 'Delete workspace "Side"? All 1 pane in it will be killed.', title: 'Delete workspace' },
    ]);
    expect(useAppStore.getState().workspaces).toHaveLength(left);
  });

  it('is not drawn while collapsed', async () => {
    await act(async () => useAppStore.setState({ sidebarCollapsed: true }));
    expect(host.querySelector('.sidebar')).toBeNull();
  });
});
