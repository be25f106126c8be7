import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import type { SnippetPart } from './conversations';
import { rowsInView, scrollToShow } from './rowWindow';
import { ViewBackdrop } from './ViewBackdrop';

/** Every row is this tall (see `.picker-row`), so only the rows in view need drawing. */
const ROW_HEIGHT = 58;

export interface PickerRow {
  meta: ReactNode;
  text: string;
  /** Pieces of the text to mark as what the user looked for. */
  parts?: readonly SnippetPart[];
  /** The text stands in for missing content and reads as such. */
  muted?: boolean;
  /** Tooltip of the row: what the cut text leaves out. */
  title?: string;
}

interface ConversationPickerProps<T> {
  icon: string;
  placeholder: string;
  query: string;
  onQuery(text: string): void;
  count: string;
  items: readonly T[];
  rowKey(item: T, index: number): string | number;
  renderRow(item: T): PickerRow;
  /** Shown in the list's place while it is empty. */
  empty?: ReactNode;
  /** Lines under the input about what the list lacks (machines that gave no answer). */
  notices?: readonly string[];
  onOpen(item: T): void;
  onClose(): void;
}

/**
 * The panel shared by the search and history views: an input with a count, a
 * list that draws only the rows in view, and the keyboard of both views. The
 * selection returns to the first row whenever the list changes.
 */
export function ConversationPicker<T>(props: ConversationPickerProps<T>) {
  const { items, onOpen, onClose } = props;
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const [selected, setSelected] = useState(0);
  const [scroll, setScroll] = useState({ top: 0, height: 0 });

  useEffect(() => input.current?.focus(), []);

  const measure = () => {
    const el = list.current;
    if (el) setScroll({ top: el.scrollTop, height: el.clientHeight });
  };

  useLayoutEffect(() => {
    setSelected(0);
    if (list.current) list.current.scrollTop = 0;
    // The list's height follows its rows: measure before the first paint of the new ones.
    measure();
  }, [items]);

  useLayoutEffect(() => {
    const observer = new ResizeObserver(measure);
    if (list.current) observer.observe(list.current);
    return () => observer.disconnect();
  }, []);

  const select = (index: number) => {
    setSelected(index);
    const el = list.current;
    if (el) el.scrollTop = scrollToShow(index, el.scrollTop, el.clientHeight, ROW_HEIGHT);
  };

  const onKeyDown = (event: KeyboardEvent) => {
    const last = Math.max(items.length - 1, 0);
    const action: Record<string, (() => void) | undefined> = {
      Escape: onClose,
      ArrowDown: () => select(Math.min(selected + 1, last)),
      ArrowUp: () => select(Math.max(selected - 1, 0)),
      Enter: () => {
        if (selected < items.length) onOpen(items[selected]);
      },
    };
    const perform = action[event.key];
    if (!perform) return;
    event.preventDefault();
    // The window's own shortcuts (Escape leaves a maximised pane) are not for this key.
    event.stopPropagation();
    perform();
  };

  const { start, end } = rowsInView(scroll.top, scroll.height, ROW_HEIGHT, items.length);
  const rows = [];
  for (let i = start; i < end; i++) {
    const item = items[i];
    const row = props.renderRow(item);
    rows.push(
      <button
        key={props.rowKey(item, i)}
        type="button"
        tabIndex={-1}
        className={i === selected ? 'picker-row selected' : 'picker-row'}
        style={{ top: i * ROW_HEIGHT }}
        title={row.title}
        onMouseMove={() => i !== selected && setSelected(i)}
        onClick={() => onOpen(item)}
      >
        <span className="picker-meta">{row.meta}</span>
        <span className={row.muted ? 'picker-text muted' : 'picker-text'}>
          {row.parts ? row.parts.map((part, n) => (part.match ? <mark key={n}>{part.text}</mark> : part.text)) : row.text}
        </span>
      </button>,
    );
  }

  return (
    <ViewBackdrop onClose={onClose}>
      <div className="view-panel picker" role="dialog" onKeyDown={onKeyDown}>
        <div className="picker-header">
          <span className="picker-icon" aria-hidden>
            {props.icon}
          </span>
          <input
            ref={input}
            className="picker-input"
            placeholder={props.placeholder}
            value={props.query}
            spellCheck={false}
            onChange={(event) => props.onQuery(event.target.value)}
          />
          <span className="picker-count">{props.count}</span>
        </div>
        {props.notices?.map((notice) => (
          <div key={notice} className="picker-notice" title={notice}>
            {notice}
          </div>
        ))}
        <div
          ref={list}
          className="picker-list"
          onScroll={measure}
        >
          <div className="picker-rows" style={{ height: items.length * ROW_HEIGHT }}>
            {rows}
          </div>
          {items.length === 0 && props.empty ? <div className="picker-empty">{props.empty}</div> : null}
        </div>
        <div className="picker-footer">
          <span>↑↓ navigate</span>
          <span>⏎ resume</span>
          <span>Esc close</span>
        </div>
      </div>
    </ViewBackdrop>
  );
}
