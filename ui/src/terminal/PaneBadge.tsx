import { useEffect, useState } from 'react';
import { useAppStore } from '../store';
import { badgeText } from './badge';
import type { PaneTerminal } from './paneTerminal';

/** Byte count, wait time or token figures; refreshed after output at most twice a second, never while idle. */
export function PaneBadge({ id, pane }: { id: string; pane: PaneTerminal }) {
  const stats = useAppStore((s) => s.sessions[id]?.stats);
  const [, setTick] = useState(0);
  useEffect(() => pane.watch(() => setTick((n) => n + 1)), [pane]);
  const waiting = pane.byteCount === 0 && !pane.exited;
  useEffect(() => {
    // Only the wait before the first byte counts up by itself.
    if (!waiting) return;
    const timer = setInterval(() => setTick((n) => n + 1), 500);
    return () => clearInterval(timer);
  }, [waiting]);
  const text = badgeText({
    exited: pane.exited,
    stats,
    byteCount: pane.byteCount,
    elapsedSec: Math.floor((Date.now() - pane.createdAt) / 1000),
  });
  return <div className="pane-badge">{text}</div>;
}
