import { useEffect, useRef, useState } from 'react';
import { cwdBaseName } from '../sessions/paths';
import { useAppStore } from '../store';
import { EVERYWHERE, gather, unansweredText } from '../store/gather';
import { ConversationPicker } from './ConversationPicker';
import { hitTime, mergeHits, roleLabel, snippetParts, type SearchHit } from './conversations';
import { openConversation } from './openConversation';
import { typingSearch, type TypingSearch } from './typingSearch';

const LIMIT = 80;

/**
 * Searches this computer and the connected machines; `notices` keeps, by
 * query, what each search could not ask. Fails only when no source answered.
 */
function searchEverywhere(notices: Map<string, string[]>) {
  return async (query: string): Promise<SearchHit[]> => {
    const { answers, unanswered } = await gather<SearchHit[]>(
      'search_conversations',
      { query, limit: LIMIT },
      EVERYWHERE,
      useAppStore.getState().machines,
    );
    notices.set(query, unansweredText(unanswered));
    if (answers.length === 0) throw new Error(unanswered[0]?.reason ?? 'nothing to search');
    return mergeHits(answers);
  };
}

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
        {hit.machine !== undefined ? <span className="picker-machine">{hit.machine}</span> : null}
        {hit.agent === 'codex' ? <span className="picker-agent">Codex</span> : null}
        <span className="picker-folder">{cwdBaseName(hit.cwd)}</span>
        {role ? <span className="picker-label">{role}</span> : null}
        <span className="picker-when">{hitTime(hit.timestamp)}</span>
      </>
    ),
    text: hit.snippet,
    parts: snippetParts(hit.snippet, query),
    title: hit.machine === undefined ? hit.cwd : `${hit.machine}:${hit.cwd}`,
  };
}

/** Full-text search over every past Claude Code and Codex conversation, here and on the connected machines, as the user types. */
export function ConversationSearchView({ onClose }: { onClose(): void }) {
  const [query, setQuery] = useState('');
  const [results, setResults] = useState<readonly SearchHit[]>([]);
  const [searched, setSearched] = useState('');
  const [loading, setLoading] = useState(false);
  const [notices, setNotices] = useState<readonly string[]>([]);
  const search = useRef<TypingSearch | null>(null);

  useEffect(() => {
    const noticesOf = new Map<string, string[]>();
    const typing = typingSearch(searchEverywhere(noticesOf), (view) => {
      if (view.results) {
        setResults(view.results);
        setSearched(view.query ?? '');
        setNotices(noticesOf.get(view.query ?? '') ?? []);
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
      notices={notices}
      rowKey={(_, i) => i}
      renderRow={(hit) => hitRow(hit, searched)}
      onOpen={(hit) => void openConversation(hit, onClose)}
      onClose={onClose}
    />
  );
}
