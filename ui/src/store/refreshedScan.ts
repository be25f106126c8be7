import { useEffect, useState } from 'react';
import { gather, type Answer, type Unanswered, type Where } from './gather';
import { useAppStore } from './index';

export interface Scan<R> {
  value: R;
  /** The sources asked that gave no answer, with their reasons. */
  unanswered: Unanswered[];
  refreshing: boolean;
}

/**
 * A scan a view shows while it is open, asked of the sources for `where`
 * (this computer and the connected machines): what the view had before
 * (`initial`, usually the cached answer) at once, then the answers
 * `combine`d, which `remember` keeps for the next opening. Runs once per
 * mount; when no source answers, what is shown stays.
 */
export function useRefreshedScan<T, R, Initial = R>(
  command: string,
  where: Where,
  combine: (answers: Answer<T>[]) => R,
  initial: () => R | Initial,
  remember: (value: R) => void,
  args: Record<string, unknown> = {},
): Scan<R | Initial> {
  const [scan, setScan] = useState<Scan<R | Initial>>(() => ({ value: initial(), unanswered: [], refreshing: true }));
  useEffect(() => {
    let live = true;
    void gather<T>(command, args, where, useAppStore.getState().machines).then(({ answers, unanswered }) => {
      const value = answers.length > 0 ? combine(answers) : null;
      if (value !== null) remember(value);
      if (live) setScan((shown) => ({ value: value ?? shown.value, unanswered, refreshing: false }));
    });
    return () => {
      live = false;
    };
    // Once per opening, whatever the caller passes later.
  }, []);
  return scan;
}
