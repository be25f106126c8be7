// Past Claude Code and Codex conversations as the backend answers them, and the pure
// rules the search and history views show and filter them by.
import { cwdBaseName } from '../sessions/paths';
import type { Answer } from '../store/gather';

/** One matching message of a conversation. */
export interface SearchHit {
  /** The machine that holds the conversation; absent for this computer. */
  machine?: string;
  agent: Agent;
  project_dir: string;
  cwd: string;
  session_id: string;
  snippet: string;
  timestamp: string | null;
  role: string | null;
}

export type Agent = 'claude' | 'codex';

/** One past conversation. */
export interface ConversationSummary {
  /** The machine that holds the conversation; absent for this computer. */
  machine?: string;
  agent: Agent;
  session_id: string;
  cwd: string;
  project_dir: string;
  first_message: string;
  message_count: number;
  modified_at_ms: number;
  /** null when a response's model has no known price. */
  cost_usd: number | null;
}

// One formatter for every row: building the locale's date format per call is slow.
const localeDate = new Intl.DateTimeFormat();

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;
const WEEK = 7 * DAY;

/** "just now", "5m ago", "3h ago", "2d ago", then the locale date; "" for no time. */
export function relativeTime(ms: number | null | undefined, now: number = Date.now()): string {
  if (!ms) return '';
  const d = now - ms;
  if (d < MINUTE) return 'just now';
  if (d < HOUR) return `${Math.floor(d / MINUTE)}m ago`;
  if (d < DAY) return `${Math.floor(d / HOUR)}h ago`;
  if (d < WEEK) return `${Math.floor(d / DAY)}d ago`;
  return localeDate.format(ms);
}

/** Who wrote a matching message: "you", the agent ("claude", "codex"), another record type, or nothing. */
export function roleLabel(role: string | null, agent: Agent = 'claude'): string {
  if (role === 'user') return 'you';
  if (role === 'assistant') return agent;
  return role ?? '';
}

/** When a hit was written, as the history says it ("5m ago", then the date); "" when unknown. */
export function hitTime(timestamp: string | null, now: number = Date.now()): string {
  const time = timestamp ? Date.parse(timestamp) : NaN;
  return Number.isNaN(time) ? '' : relativeTime(time, now);
}

/** A piece of a snippet, and whether it is the query. */
export interface SnippetPart {
  text: string;
  match: boolean;
}

/**
 * The snippet cut at every occurrence of the query (any case), for marking.
 * A text whose lower case has another length than itself cannot be mapped
 * back and comes whole.
 */
export function snippetParts(text: string, query: string): SnippetPart[] {
  const lower = text.toLowerCase();
  const needle = query.toLowerCase();
  if (!isSearchable(query) || lower.length !== text.length) return [{ text, match: false }];
  const parts: SnippetPart[] = [];
  let from = 0;
  for (let at = lower.indexOf(needle); at >= 0; at = lower.indexOf(needle, at + needle.length)) {
    if (at > from) parts.push({ text: text.slice(from, at), match: false });
    parts.push({ text: text.slice(at, at + needle.length), match: true });
    from = at + needle.length;
  }
  if (from < text.length) parts.push({ text: text.slice(from), match: false });
  return parts;
}

/** "12 msg · $0.45"; "$?" for a cost that is not known. */
export const usageLine = (c: ConversationSummary): string =>
  `${c.message_count} msg · ${c.cost_usd === null ? '$?' : `$${c.cost_usd.toFixed(2)}`}`;

/** A query shorter than two characters without its surrounding spaces is not searched. */
export const isSearchable = (query: string): boolean => query.trim().length >= 2;

/** The text a history filter is matched against, built once per list. */
function haystack(c: ConversationSummary): string {
  // NUL never comes from the filter field, so no match spans two fields.
  return `${c.first_message}\0${c.cwd}\0${cwdBaseName(c.cwd)}\0${c.machine ?? ''}`.toLowerCase();
}

/**
 * A filter over a list: the whole list for a blank filter, else the
 * conversations whose first message, folder or machine contains the filter
 * (any case), in list order.
 */
export function conversationFilter(list: readonly ConversationSummary[]): (filter: string) => readonly ConversationSummary[] {
  let texts: string[] | null = null;
  return (filter) => {
    if (filter.trim() === '') return list;
    texts ??= list.map(haystack);
    const needle = filter.toLowerCase();
    return list.filter((_, i) => texts![i].includes(needle));
  };
}

/** Each answer's rows marked with the machine that gave them. */
function labelled<T extends { machine?: string }>(answer: Answer<readonly T[]>): T[] {
  return answer.machine === undefined ? [...answer.value] : answer.value.map((row) => ({ ...row, machine: answer.machine }));
}

/** Every source's conversations in one list, newest first (a tie keeps the order of the sources). */
export function mergeConversations(answers: readonly Answer<readonly ConversationSummary[]>[]): ConversationSummary[] {
  if (answers.length === 1) return labelled(answers[0]);
  return answers.flatMap(labelled).sort((a, b) => b.modified_at_ms - a.modified_at_ms);
}

const hitMs = (hit: SearchHit): number => {
  const ms = hit.timestamp ? Date.parse(hit.timestamp) : NaN;
  return Number.isNaN(ms) ? -Infinity : ms;
};

/**
 * Every source's hits in one list. Each source answers its newest
 * conversations first, an order its hits keep here; between sources the hit
 * written last comes first.
 */
export function mergeHits(answers: readonly Answer<readonly SearchHit[]>[]): SearchHit[] {
  const lists = answers.map(labelled);
  if (lists.length === 1) return lists[0];
  const next = lists.map(() => 0);
  const out: SearchHit[] = [];
  for (;;) {
    let from = -1;
    for (let i = 0; i < lists.length; i++) {
      if (next[i] < lists[i].length && (from < 0 || hitMs(lists[i][next[i]]) > hitMs(lists[from][next[from]]))) from = i;
    }
    if (from < 0) return out;
    out.push(lists[from][next[from]++]);
  }
}
