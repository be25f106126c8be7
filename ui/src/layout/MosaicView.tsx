import { Mosaic, MosaicWindow, type MosaicBranch, type MosaicNode } from 'react-mosaic-component';
import 'react-mosaic-component/react-mosaic-component.css';
import { spawnInCwd } from '../sessions/spawnInCwd';
import { useAppStore, type LayoutNode } from '../store';
import { PaneHost } from '../terminal/PaneHost';
import { splitRightOf } from './arrange';
import { PaneToolbar } from './PaneToolbar';

/** "Split right": a new session of the same kind in the same folder, in the right half of this pane. */
async function splitRight(id: string): Promise<void> {
  const session = useAppStore.getState().sessions[id];
  if (!session) return;
  const added = await spawnInCwd(session.kind, session.cwd);
  if (added === null) return;
  const { layout, setLayout } = useAppStore.getState();
  const next = splitRightOf(layout, id, added);
  if (next !== null && next !== layout) setLayout(next);
}

function MosaicTile({ id, path }: { id: string; path: MosaicBranch[] }) {
  const title = useAppStore((s) => s.sessions[id]?.label ?? id);
  const known = useAppStore((s) => id in s.sessions);
  return (
    <MosaicWindow<string>
      path={path}
      title={title}
      renderToolbar={() => (
        <div className="mosaic-toolbar-handle">
          <PaneToolbar id={id} onSplit={known ? () => void splitRight(id) : undefined} />
        </div>
      )}
    >
      <div className="pane-body">{known && <PaneHost id={id} />}</div>
    </MosaicWindow>
  );
}

/** The manual split layout; every change the user makes is saved. */
export function MosaicView() {
  const layout = useAppStore((s) => s.layout);
  const first = useAppStore((s) => s.order[0]);
  const setLayout = useAppStore((s) => s.setLayout);
  return (
    <Mosaic<string>
      className="mosaic-nolvi"
      value={(layout ?? first ?? null) as MosaicNode<string> | null}
      onChange={(node) => {
        if (node !== null) setLayout(node as LayoutNode);
      }}
      renderTile={(id, path) => <MosaicTile id={id} path={path} />}
      resize={{ minimumPaneSizePercentage: 10 }}
    />
  );
}
