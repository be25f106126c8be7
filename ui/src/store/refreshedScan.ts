import { useEffect, useState } from 'react';
import { invoke } from '../bridge/bridge';

/**
 * A scan a view shows while it is open: what the view had before (`initial`,
 * usually the cached answer) at once, then the fresh answer, which `remember`
 * keeps for the next opening. Runs once per mount; failures keep what is shown.
 */
export function useRefreshedScan<T, Initial = T>(
  command: string,
  initial: () => T | Initial,
  remember: (answer: T) => void,
  args?: Record<string, unknown>,
): [T | Initial, boolean] {
  const [value, setValue] = useState<T | Initial>(initial);
  const [refreshing, setRefreshing] = useState(true);
  useEffect(() => {
    let live = true;
    invoke<T>(command, args)
      .then((answer) => {
        remember(answer);
        if (live) setValue(answer);
      })
      .catch(() => undefined)
      .finally(() => live && setRefreshing(false));
    return () => {
      live = false;
    };
    // Once per opening, whatever the caller passes later.
  }, []);
  return [value, refreshing];
}
