import { useLayoutEffect, useRef } from 'react';
import { paneHosts } from './paneHosts';

/** An empty place where the session's terminal is to appear. */
export function PaneHost({ id }: { id: string }) {
  const ref = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const element = ref.current!;
    paneHosts.set(id, element);
    return () => paneHosts.clear(id, element);
  }, [id]);
  return <div ref={ref} className="pane-host" data-pane-host={id} />;
}
