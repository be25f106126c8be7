import { useMemo, useState } from 'react';
import { cwdBaseName } from '../sessions/paths';
import { useAppStore } from '../store';
import { EVERYWHERE, unansweredText } from '../store/gather';
import { useRefreshedScan } from '../store/refreshedScan';
import { ConversationPicker } from './ConversationPicker';
import { conversationFilter, mergeConversations, relativeTime, usageLine, type ConversationSummary } from './conversations';
import { openConversation } from './openConversation';

function countText(shown: number, refreshing: boolean, cached: boolean): string {
  if (shown > 0) return refreshing && cached ? `${shown} · refreshing` : String(shown);
  return refreshing ? 'loading…' : 'no matches';
}

const emptyText = (withMachines: boolean): string =>
  withMachines
    ? 'No Claude Code or Codex conversations here or on the connected machines yet.'
    : 'No Claude Code or Codex conversations on this machine yet.';

/** A conversation's row: on another machine, the machine comes first. */
function summaryRow(c: ConversationSummary, now: number) {
  const where = c.machine === undefined ? c.cwd : `${c.machine}:${c.cwd}`;
  return {
    meta: (
      <>
        {c.machine !== undefined ? <span className="picker-machine">{c.machine}</span> : null}
        {c.agent === 'codex' ? <span className="picker-agent">Codex</span> : null}
        <span className="picker-folder">{cwdBaseName(c.cwd)}</span>
        <span className="picker-label">{usageLine(c)}</span>
        <span className="picker-when">{relativeTime(c.modified_at_ms, now)}</span>
      </>
    ),
    text: c.first_message || '(no preview)',
    muted: !c.first_message,
    title: c.first_message ? `${where}\n\n${c.first_message}` : where,
  };
}

/** Every past Claude Code and Codex conversation, here and on the connected machines, newest first, filtered as the user types. */
export function HistoryView({ onClose }: { onClose(): void }) {
  const [cached] = useState(() => useAppStore.getState().cachedHistory as ConversationSummary[] | null);
  const { value: list, unanswered, refreshing } = useRefreshedScan<ConversationSummary[], ConversationSummary[]>(
    'list_all_conversations',
    EVERYWHERE,
    mergeConversations,
    () => cached ?? [],
    (answer) => useAppStore.getState().setCachedHistory(answer),
  );
  const [filter, setFilter] = useState('');

  const filterList = useMemo(() => conversationFilter(list), [list]);
  const shown = useMemo(() => filterList(filter), [filterList, filter]);
  const notices = useMemo(() => unansweredText(unanswered), [unanswered]);
  const machineCount = useAppStore((s) => Object.keys(s.machines).length);
  const now = Date.now();

  return (
    <ConversationPicker
      icon="🕘"
      placeholder="Filter past conversations…"
      query={filter}
      onQuery={setFilter}
      count={countText(shown.length, refreshing, cached !== null)}
      items={shown}
      notices={notices}
      // A conversation id may appear under two project folders, and on two machines.
      rowKey={(c) => `${c.machine ?? ''}:${c.agent}:${c.project_dir}/${c.session_id}`}
      renderRow={(c) => summaryRow(c, now)}
      empty={!refreshing && list.length === 0 ? emptyText(machineCount > 0) : null}
      onOpen={(c) => void openConversation(c, onClose)}
      onClose={onClose}
    />
  );
}
