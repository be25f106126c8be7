import { useState, type ReactNode } from 'react';
import { FolderPath } from '../layout/FolderPath';
import { pickSpawnFolder } from '../layout/SpawnFolderChip';
import { spawnHere } from '../sessions/spawnInCwd';
import { useAppStore } from '../store';
import { KEY_MAP, keyLabel, type Command } from '../layout/keyMap';
import { Backdrop } from './Backdrop';

/** The guide's closing list of keys to remember; the cheat sheet has them all. */
const KEYS_TO_REMEMBER: readonly Command[] = [
  'newClaude',
  'newShell',
  'nextPane',
  'toggleSidebar',
  'findInPane',
  'searchConversations',
  'history',
  'usage',
  'settings',
  'shortcuts',
];

/** The welcome step's points; the first says what dragging does in the tiling the user has. */
const welcomePoints = (autoTile: boolean) => [
  autoTile ? 'Drag panes to reorder like iOS' : 'Drag a pane onto another to split the space between them',
  `${keyLabel('findInPane')} searches inside a pane, ${keyLabel('searchConversations')} searches every conversation ever`,
  'Save your multi-pane setups as workspaces you can load in one click',
];

interface Step {
  title: string;
  body: ReactNode;
  /** The main button's text and what it does; it resolves when the guide may move on. */
  main: { text: string; run?(): Promise<unknown> };
}

function WelcomeBody() {
  const autoTile = useAppStore((s) => s.autoTile);
  return (
    <>
      <p>
        Nolvi is your Claude Code command center. Run many Claude sessions in parallel, never lose a conversation, and
        manage them all in one tiling workspace.
      </p>
      <ul className="guide-list">
        {welcomePoints(autoTile).map((point) => (
          <li key={point}>{point}</li>
        ))}
      </ul>
    </>
  );
}

function FolderBody({ cwd }: { cwd: string }) {
  return (
    <>
      <p>
        Every session starts in a folder. Pick one now, Nolvi will remember it. You can change it anytime by clicking
        the folder chip in the sidebar.
      </p>
      <button type="button" className="folder-chip guide-chip" title="Change folder" onClick={() => void pickSpawnFolder()}>
        <span aria-hidden="true">📁</span>
        <FolderPath path={cwd} />
      </button>
    </>
  );
}

function SpawnBody({ running }: { running: number }) {
  return (
    <>
      <p>
        Click the button below to start a Claude Code session in that folder. It&apos;ll show up as a tile in the
        workspace.
      </p>
      {running > 0 && <p className="guide-note">✓ You already have {running} running.</p>}
    </>
  );
}

function KeysBody() {
  return (
    <ul className="guide-keys">
      {KEYS_TO_REMEMBER.map((command) => (
        <li key={command}>
          <kbd>{keyLabel(command)}</kbd>
          <span>{KEY_MAP.find((b) => b.command === command)?.text}</span>
        </li>
      ))}
    </ul>
  );
}

function useSteps(): Step[] {
  const cwd = useAppStore((s) => s.currentCwd);
  const running = useAppStore((s) => s.order.length);
  return [
    { title: 'Welcome to Nolvi', body: <WelcomeBody />, main: { text: 'Next →' } },
    {
      title: 'Pick your project folder',
      body: <FolderBody cwd={cwd} />,
      main: { text: cwd ? 'Use this folder →' : 'Pick a folder first' },
    },
    {
      title: 'Spawn your first Claude',
      body: <SpawnBody running={running} />,
      // A failed spawn has told the user why; the guide moves on all the same.
      main: running === 0 ? { text: '+ Spawn Claude', run: () => spawnHere('claude') } : { text: 'Next →' },
    },
    { title: 'Keyboard shortcuts to remember', body: <KeysBody />, main: { text: "I'm ready →" } },
  ];
}

/** Four steps that show a new user around; "Skip", Escape or the last step marks the user onboarded. */
export function FirstRunGuide({ onClose }: { onClose(): void }) {
  const steps = useSteps();
  const [index, setIndex] = useState(0);
  const [busy, setBusy] = useState(false);
  const step = steps[index];
  const last = index === steps.length - 1;

  const finish = () => {
    useAppStore.getState().markOnboarded();
    onClose();
  };
  const advance = async () => {
    if (step.main.run) {
      setBusy(true);
      await step.main.run();
      setBusy(false);
    }
    if (last) finish();
    else setIndex(index + 1);
  };

  // Escape is the user saying "not now", as Skip; a click beside the guide does nothing.
  return (
    <Backdrop onEscape={finish}>
      <div className="modal-panel guide" role="dialog" aria-label={step.title} tabIndex={-1}>
        <div className="guide-dots" aria-hidden="true">
          {steps.map((s, i) => (
            <span key={s.title} className={`guide-dot${i === index ? ' current' : i < index ? ' done' : ''}`} />
          ))}
        </div>
        <h2>{step.title}</h2>
        <div className="guide-body">{step.body}</div>
        <footer className="guide-footer">
          <button type="button" className="plain-button" onClick={finish}>
            Skip
          </button>
          <span className="guide-footer-spacer" />
          {index > 0 && (
            <button type="button" className="plain-button" onClick={() => setIndex(index - 1)} disabled={busy}>
              ← Back
            </button>
          )}
          <button type="button" className="accent-button" onClick={() => void advance()} disabled={busy}>
            {step.main.text}
          </button>
        </footer>
      </div>
    </Backdrop>
  );
}
