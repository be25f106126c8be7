// What the in-pane search bar says about its matches. Pure.

/** The search add-on's report: the current match (0-based; -1 past its highlight limit) and how many there are. */
export interface SearchResults {
  resultIndex: number;
  resultCount: number;
}

/** "3 of 12", "No matches", "1000+ matches" past the highlight limit, or nothing while there is no query. */
export function searchCount(query: string, results: SearchResults | null): string {
  if (!query || !results) return '';
  const { resultIndex, resultCount } = results;
  if (resultCount === 0) return 'No matches';
  if (resultIndex < 0) return `${resultCount}+ matches`;
  return `${resultIndex + 1} of ${resultCount}`;
}
