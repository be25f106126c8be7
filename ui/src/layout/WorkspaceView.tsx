import { useAppStore } from '../store';
import { chooseView } from './arrange';
import { EmptyWorkspace } from './EmptyWorkspace';
import { FullscreenView } from './FullscreenView';
import { GridView } from './GridView';
import { MaximizedView } from './MaximizedView';
import { MosaicView } from './MosaicView';
import './layout.css';

/** The pane views of the active workspace. */
export function WorkspaceView() {
  const view = useAppStore((s) =>
    chooseView({ orderLength: s.order.length, focusMode: s.focusMode, focusId: s.focusId, autoTile: s.autoTile }),
  );
  const focusId = useAppStore((s) => s.focusId);
  switch (view) {
    case 'empty':
      return <EmptyWorkspace />;
    case 'fullscreen':
      return <FullscreenView focusId={focusId!} />;
    case 'maximized':
      return <MaximizedView focusId={focusId!} />;
    case 'grid':
      return <GridView />;
    case 'mosaic':
      return <MosaicView />;
  }
}
