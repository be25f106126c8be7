import { useEffect, useState } from 'react';
import { useAppStore } from '../store';
import { badgeText, badgeTitle } from './badge';
import { paneTerminals } from './paneSignals';

/** Byte count, wait time or token figures, for the pane's title bar; refreshed after output at most twice a second, never while idle. */
export function PaneBadge({ id }: { id: string }) {
  const stats = useAppStore((s) => s.sessions[id]?.stats);
  const pane = paneTerminals.use(id);
  const [, setTick] = useState(0);
  useEffect(() => pane?.watch(() => setTick((n) => n + 1)), [pane]);
  const waiting = pane !== undefined && pane.byteCount === 0 && !pane.exited;
  useEffect(() => {
    // Only the wait before the first byte counts up by itself.
    if (!waiting) return;
    const timer = setInterval(() => setTick((n) => n + 1), 500);
    return () => clearInterval(timer);
  }, [waiting]);
  if (!pane && !stats) return null;
  const facts = {
    stats,
    byteCount: pane?.byteCount ?? 0,
    elapsedSec: pane ? Math.floor((Date.now() - pane.createdAt) / 1000) : 0,
  };
  return (
    <span className="pane-badge" title={badgeTitle(facts)}>
      {badgeText(facts)}
    </span>
  );
}
