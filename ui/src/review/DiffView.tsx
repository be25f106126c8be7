import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { Diff, Hunk, markEdits, tokenize, type HunkData, type HunkTokens } from 'react-diff-view';
import 'react-diff-view/style/index.css';
import { invoke } from '../bridge/bridge';
import { cwdBaseName, shortPath } from '../sessions/paths';
import {
  layoutBlocks,
  reviewFiles,
  totals,
  visibleRange,
  type Block,
  type ReviewFile,
  type ViewType,
} from './diffModel';
import { ReviewLayer } from './ReviewLayer';

/** The backend's answer to `git_review_diff`. */
interface ReviewAnswer {
  root: string;
  branch: string | null;
  base: string;
  diff: string;
  truncated: boolean;
}

type Loaded = { answer: ReviewAnswer; files: ReviewFile[] };

const LETTER: Record<ReviewFile['status'], string> = { added: 'A', deleted: 'D', renamed: 'R', copied: 'C', modified: 'M' };
/** Drawn beyond the visible band on each side, so that a quick scroll finds lines ready. */
const OVERSCAN = 400;

function Counts({ added, deleted }: { added: number; deleted: number }) {
  return (
    <span className="rv-counts">
      {added > 0 && <span className="rv-added">+{added}</span>}
      {deleted > 0 && <span className="rv-deleted">−{deleted}</span>}
    </span>
  );
}

/** A path with its folder part faint and first to give way. */
function PathLabel({ file }: { file: ReviewFile }) {
  const at = file.path.lastIndexOf('/');
  const title = file.oldPath ? `${file.oldPath} → ${file.path}` : file.path;
  return (
    <span className="rv-path" title={title}>
      <span className="rv-name">{file.path.slice(at + 1)}</span>
      {at > 0 && <span className="rv-dir">{file.path.slice(0, at)}</span>}
    </span>
  );
}

function FileHeader({ file, collapsed, toggle }: { file: ReviewFile; collapsed: boolean; toggle(): void }) {
  return (
    <button className="rv-file-header" aria-expanded={!collapsed} onClick={toggle} title={file.oldPath ? `${file.oldPath} → ${file.path}` : file.path}>
      <span className={`rv-chevron${collapsed ? '' : ' open'}`}>▸</span>
      <span className={`rv-status rv-${file.status}`}>{LETTER[file.status]}</span>
      <span className="rv-header-path">
        {file.oldPath && <span className="rv-old-path">{file.oldPath} → </span>}
        {file.path}
      </span>
      <Counts added={file.added} deleted={file.deleted} />
    </button>
  );
}

/** The words that changed between a removed line and the line added for it, marked. */
function editMarks(hunk: HunkData): HunkTokens | null {
  if (!hunk.changes.some((c) => c.type === 'delete') || !hunk.changes.some((c) => c.type === 'insert')) return null;
  return tokenize([hunk], { enhancers: [markEdits([hunk], { type: 'block' })] });
}

function LinesView({ hunk, header, diffType, view }: { hunk: HunkData; header: boolean; diffType: ReviewFile['diffType']; view: ViewType }) {
  const tokens = useMemo(() => editMarks(hunk), [hunk]);
  const hunks = useMemo(() => [hunk], [hunk]);
  return (
    <>
      {header && <div className="rv-hunk-header">{hunk.content}</div>}
      <Diff viewType={view} diffType={diffType} hunks={hunks} tokens={tokens} className="rv-table">
        {(list) => list.map((h) => <Hunk key={h.content} hunk={h} />)}
      </Diff>
    </>
  );
}

interface BlockProps {
  block: Block;
  file: ReviewFile;
  view: ViewType;
  collapsed: boolean;
  toggle(file: number): void;
}

/** One block; drawn again only when it changes, not on every scroll step. */
const BlockView = memo(function BlockView({ block, file, view, collapsed, toggle }: BlockProps) {
  const style = { top: block.top, height: block.height };
  if (block.kind === 'file')
    return (
      <div className="rv-block" style={style}>
        <FileHeader file={file} collapsed={collapsed} toggle={() => toggle(block.file)} />
      </div>
    );
  if (block.kind === 'note')
    return (
      <div className="rv-block rv-note" style={style}>
        {block.text}
      </div>
    );
  return (
    <div className="rv-block" style={style}>
      <LinesView hunk={block.hunk} header={block.header} diffType={file.diffType} view={view} />
    </div>
  );
});

/** Scroll position and height of an element, kept up to date. */
function useViewport(element: RefObject<HTMLElement>): { top: number; height: number } {
  const [box, setBox] = useState({ top: 0, height: 800 });
  useLayoutEffect(() => {
    const el = element.current;
    if (!el) return;
    let frame = 0;
    const read = () => {
      frame = 0;
      setBox((b) => (b.top === el.scrollTop && b.height === el.clientHeight ? b : { top: el.scrollTop, height: el.clientHeight }));
    };
    const later = () => {
      if (!frame) frame = requestAnimationFrame(read);
    };
    read();
    el.addEventListener('scroll', later, { passive: true });
    const resize = new ResizeObserver(later);
    resize.observe(el);
    return () => {
      el.removeEventListener('scroll', later);
      resize.disconnect();
      cancelAnimationFrame(frame);
    };
  }, [element]);
  return box;
}

function Changes({ files, view }: { files: ReviewFile[]; view: ViewType }) {
  const scroller = useRef<HTMLDivElement>(null);
  const [collapsed, setCollapsed] = useState<ReadonlySet<number>>(new Set());
  const { blocks, height } = useMemo(() => layoutBlocks(files, view, collapsed), [files, view, collapsed]);
  const viewport = useViewport(scroller);
  const [first, end] = visibleRange(blocks, viewport.top, viewport.height, OVERSCAN);
  const toggle = useCallback(
    (f: number) =>
      setCollapsed((c) => {
        const next = new Set(c);
        if (!next.delete(f)) next.add(f);
        return next;
      }),
    [],
  );
  const jump = (f: number) => {
    const header = blocks.find((b) => b.kind === 'file' && b.file === f);
    if (header && scroller.current) scroller.current.scrollTop = header.top;
  };
  return (
    <div className="rv-main">
      <nav className="rv-files" aria-label="Changed files">
        {files.map((file, f) => (
          <button key={`${f}:${file.path}`} className="rv-file" onClick={() => jump(f)}>
            <span className={`rv-status rv-${file.status}`}>{LETTER[file.status]}</span>
            <PathLabel file={file} />
            <Counts added={file.added} deleted={file.deleted} />
          </button>
        ))}
      </nav>
      <div className={`rv-scroll rv-${view}`} ref={scroller} data-diff-rows={blocks.length}>
        <div className="rv-canvas" style={{ height }}>
          {blocks.slice(first, end).map((block) => (
            <BlockView
              key={`${block.kind}:${block.file}:${block.top}`}
              block={block}
              file={files[block.file]}
              view={view}
              collapsed={collapsed.has(block.file)}
              toggle={toggle}
            />
          ))}
        </div>
      </div>
    </div>
  );
}

/** Git's changes of the working tree at `cwd`: its branch against its base, plus what is not committed. */
export function DiffView({ cwd, onClose }: { cwd: string; onClose(): void }) {
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [view, setView] = useState<ViewType>('unified');

  useEffect(() => {
    let live = true;
    invoke<ReviewAnswer>('git_review_diff', { cwd }).then(
      (answer) => live && setLoaded({ answer, files: reviewFiles(answer.diff) }),
      (e) => live && setError(String(e)),
    );
    return () => {
      live = false;
    };
  }, [cwd]);

  const files = loaded?.files ?? [];
  const sum = totals(files);
  const answer = loaded?.answer;
  const root = answer?.root ?? cwd;
  const title = answer?.branch ? `Changes on ${answer.branch}` : `Changes in ${cwdBaseName(root)}`;
  const against = answer ? `Against ${answer.base}, with what is not committed yet · ${shortPath(root)}` : shortPath(cwd);
  return (
    <ReviewLayer onClose={onClose} dismissable={false}>
      <div className="modal-panel rv-panel" role="dialog" aria-label="Review changes" tabIndex={-1}>
        <header className="modal-header rv-header">
          <div className="modal-titles">
            <h2>
              {title}
              {loaded && (
                <span className="rv-summary">
                  {files.length} {files.length === 1 ? 'file' : 'files'} <Counts {...sum} />
                </span>
              )}
            </h2>
            <p title={root}>{against}</p>
          </div>
          <div className="rv-views" role="radiogroup" aria-label="Layout">
            {(['unified', 'split'] as const).map((v) => (
              <button key={v} role="radio" aria-checked={view === v} className={`wt-kind${view === v ? ' chosen' : ''}`} onClick={() => setView(v)}>
                {v === 'unified' ? 'Unified' : 'Side by side'}
              </button>
            ))}
          </div>
          <button className="modal-close" title="Close (Esc)" aria-label="Close" onClick={onClose}>
            ×
          </button>
        </header>
        {answer?.truncated && (
          <p className="rv-banner" role="status">
            Diff too large: the first {files.length} files are shown.
          </p>
        )}
        {error && (
          <p className="wt-error rv-error" role="alert">
            {error}
          </p>
        )}
        {!loaded && !error && <div className="rv-loading">Reading the changes…</div>}
        {loaded && files.length === 0 && !answer?.truncated && (
          <div className="rv-loading">No changes: the working tree matches {answer?.base}.</div>
        )}
        {files.length > 0 && <Changes files={files} view={view} />}
      </div>
    </ReviewLayer>
  );
}

