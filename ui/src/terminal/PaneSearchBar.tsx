import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import type { ISearchOptions } from '@xterm/addon-search';
import { useAppStore } from '../store';
import type { PaneTerminal } from './paneTerminal';
import { searchCount, type SearchResults } from './searchCount';

/** Every match is marked, the current one brighter; the ruler beside the scroll bar shows where they are. */
const MARKS: ISearchOptions = {
  caseSensitive: false,
  decorations: {
    matchBackground: '#4a4020',
    matchOverviewRuler: '#e0af68',
    activeMatchBackground: '#8a6a20',
    activeMatchBorder: '#e0af68',
    activeMatchColorOverviewRuler: '#ff9e64',
  },
};

/** Finds text in one terminal's buffer; the query lives as long as the terminal. */
export function PaneSearchBar({ pane }: { pane: PaneTerminal }) {
  const input = useRef<HTMLInputElement>(null);
  const [query, setQuery] = useState(pane.searchQuery);
  const [results, setResults] = useState<SearchResults | null>(null);
  const closeSearchBar = useAppStore((s) => s.closeSearch);
  // Typing goes on where it was before the search.
  const closeSearch = () => {
    closeSearchBar();
    pane.focus();
  };

  useEffect(() => {
    input.current?.focus();
    input.current?.select();
    const reports = pane.search.onDidChangeResults(setResults);
    // A query kept from the last opening is marked again.
    if (pane.searchQuery) pane.search.findNext(pane.searchQuery, { ...MARKS, incremental: true });
    return () => {
      reports.dispose();
      // The marks go with the bar.
      pane.search.clearDecorations();
    };
  }, [pane]);

  const find = (direction: 'next' | 'previous') => {
    if (!query) return;
    if (direction === 'next') pane.search.findNext(query, MARKS);
    else pane.search.findPrevious(query, MARKS);
  };

  const onChange = (text: string) => {
    setQuery(text);
    pane.searchQuery = text;
    if (text) pane.search.findNext(text, { ...MARKS, incremental: true });
    else {
      pane.search.clearDecorations();
      setResults(null);
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      find(event.shiftKey ? 'previous' : 'next');
    } else if (event.key === 'Escape') {
      // Escape closes the search alone (not a focus mode as well), and the
      // rest of its key press must not follow the keyboard back into the
      // terminal, whose program would take it.
      event.preventDefault();
      event.stopPropagation();
      closeSearch();
    }
  };

  const count = searchCount(query, results);
  return (
    <div className="pane-search">
      <input
        ref={input}
        value={query}
        placeholder="Search in pane…"
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={onKeyDown}
      />
      <span className={`pane-search-count${results?.resultCount === 0 ? ' none' : ''}`} aria-live="polite">
        {count}
      </span>
      <button title="Previous (Shift+Enter)" onClick={() => find('previous')}>
        ↑
      </button>
      <button title="Next (Enter)" onClick={() => find('next')}>
        ↓
      </button>
      <button title="Close (Esc)" onClick={closeSearch}>
        ×
      </button>
    </div>
  );
}
