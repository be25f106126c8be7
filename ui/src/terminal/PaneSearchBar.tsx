import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useAppStore } from '../store';
import type { PaneTerminal } from './paneTerminal';

/** Finds text in one terminal's buffer; the query lives as long as the terminal. */
export function PaneSearchBar({ pane }: { pane: PaneTerminal }) {
  const input = useRef<HTMLInputElement>(null);
  const [query, setQuery] = useState(pane.searchQuery);
  const closeSearchBar = useAppStore((s) => s.closeSearch);
  // Typing goes on where it was before the search.
  const closeSearch = () => {
    closeSearchBar();
    pane.focus();
  };

  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);

  const find = (direction: 'next' | 'previous') => {
    if (!query) return;
    if (direction === 'next') pane.search.findNext(query, { caseSensitive: false });
    else pane.search.findPrevious(query, { caseSensitive: false });
  };

  const onChange = (text: string) => {
    setQuery(text);
    pane.searchQuery = text;
    if (text) pane.search.findNext(text, { caseSensitive: false, incremental: true });
  };

  // Escape is left to bubble: the root also leaves a focus mode on it.
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      find(event.shiftKey ? 'previous' : 'next');
    } else if (event.key === 'Escape') {
      closeSearch();
    }
  };

  return (
    <div className="pane-search">
      <input
        ref={input}
        value={query}
        placeholder="Search in pane…"
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={onKeyDown}
      />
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
