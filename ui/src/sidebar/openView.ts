// The root publishes functions that open its views; the sidebar only calls them.
export type ViewName = 'history' | 'usage' | 'settings' | 'shortcuts';

export function openView(name: ViewName): void {
  const open = (window as unknown as Record<string, unknown>)[`__nolvi_open_${name}`];
  if (typeof open === 'function') open();
}
