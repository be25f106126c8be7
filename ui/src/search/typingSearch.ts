// Search as the user types: one backend search per pause in typing. No React.
import { isSearchable, type SearchHit } from './conversations';

export const SEARCH_DELAY_MS = 180;

export interface SearchView {
  /** New results; absent when only the loading flag changes. */
  results?: readonly SearchHit[];
  /** The text the results were found for. */
  query?: string;
  /** A search for the latest text is under way. */
  loading: boolean;
}

export interface TypingSearch {
  /** The query text changed. */
  type(query: string): void;
  /** The view is gone: nothing more is sent or shown. */
  dispose(): void;
}

/**
 * Waits for a pause in typing, then runs `search` with the text as typed;
 * it may tell `partial` results before its answer (what the sources that
 * answered first found). A text shorter than two characters (spaces aside)
 * clears the results at once and sends nothing. An answer is shown only while
 * nothing newer has been shown, so a slow answer to an old query never
 * replaces a newer one; a failed search keeps what is shown.
 */
export function typingSearch(
  search: (query: string, partial: (results: readonly SearchHit[]) => void) => Promise<readonly SearchHit[]>,
  show: (view: SearchView) => void,
  delayMs: number = SEARCH_DELAY_MS,
): TypingSearch {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let sent = 0;
  let shown = 0;
  let disposed = false;

  const send = (query: string) => {
    const seq = ++sent;
    show({ loading: true });
    const accept = (results: readonly SearchHit[], final: boolean) => {
      if (disposed || seq < shown) return;
      shown = seq;
      show({ results, query, loading: !final || seq !== sent });
    };
    search(query, (results) => accept(results, false)).then(
      (results) => accept(results, true),
      () => {
        if (!disposed && seq === sent) show({ loading: false });
      },
    );
  };

  return {
    type(query) {
      clearTimeout(timer);
      if (!isSearchable(query)) {
        // Answers still on their way belong to older text.
        shown = ++sent;
        show({ results: [], query, loading: false });
        return;
      }
      timer = setTimeout(() => send(query), delayMs);
    },
    dispose() {
      disposed = true;
      clearTimeout(timer);
    },
  };
}
