import { useEffect, useState } from 'react';
import { useAppStore } from '../store';
import { badgeText } from './badge';
import type { PaneTerminal } from './paneTerminal';

/** Byte count, wait time or token figures; refreshed twice a second, never per chunk. */
export function PaneBadge({ id, pane }: { id: string; pane: PaneTerminal }) {
  const stats = useAppStore((s) => s.sessions[id]?.stats);
  const [, setTick] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setTick((n) => n + 1), 500);
    return () => clearInterval(timer);
  }, []);
  const text = badgeText({
    exited: pane.exited,
    stats,
    byteCount: pane.byteCount,
    elapsedSec: Math.floor((Date.now() - pane.createdAt) / 1000),
  });
  return <div className="pane-badge">{text}</div>;
}
