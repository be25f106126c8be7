import { useEffect, useRef, useState } from 'react';
import { invoke } from '../bridge/bridge';
import { cwdBaseName } from '../sessions/paths';
import { ConversationPicker } from './ConversationPicker';
import { hitTime, roleLabel, snippetParts, type SearchHit } from './conversations';
import { openConversation } from './openConversation';
import { typingSearch, type TypingSearch } from './typingSearch';

const LIMIT = 80;

const searchConversations = (query: string) => invoke<SearchHit[]>('search_conversations', { query, limit: LIMIT });

function countText(query: string, results: readonly SearchHit[], loading: boolean): string {
  if (loading) return '…';
  if (results.length > 0) return String(results.length);
  return query.length >= 2 ? 'no matches' : '';
}

function hitRow(hit: SearchHit, query: string) {
  const role = roleLabel(hit.role, hit.agent);
  return {
    meta: (
      <>
        {hit.agent === 'codex' ? <span className="picker-agent">Codex</span> : null}
        <span className="picker-folder">{cwdBaseName(hit.cwd)}</span>
        {role ? <span className="picker-label">{role}</span> : null}
        <span className="picker-when">{hitTime(hit.timestamp)}</span>
      </>
    ),
    text: hit.snippet,
    parts: snippetParts(hit.snippet, query),
    title: hit.cwd,
  };
}

/** Full-text search over every past Claude Code and Codex conversation, as the user types. */
export function ConversationSearchView({ onClose }: { onClose(): void }) {
  const [query, setQuery] = useState('');
  const [results, setResults] = useState<readonly SearchHit[]>([]);
  const [searched, setSearched] = useState('');
  const [loading, setLoading] = useState(false);
  const search = useRef<TypingSearch | null>(null);

  useEffect(() => {
    const typing = typingSearch(searchConversations, (view) => {
      if (view.results) {
        setResults(view.results);
        setSearched(view.query ?? '');
      }
      setLoading(view.loading);
    });
    search.current = typing;
    return () => typing.dispose();
  }, []);

  return (
    <ConversationPicker
      icon="⌕"
      placeholder="Search across all Claude conversations…"
      query={query}
      onQuery={(text) => {
        setQuery(text);
        search.current?.type(text);
      }}
      count={countText(query, results, loading)}
      items={results}
      rowKey={(_, i) => i}
      renderRow={(hit) => hitRow(hit, searched)}
      onOpen={(hit) => void openConversation(hit, onClose)}
      onClose={onClose}
    />
  );
}
