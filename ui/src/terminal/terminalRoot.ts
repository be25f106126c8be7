// Each terminal opens inside a shadow root of its own. xterm.js adds style
// elements for every terminal and measures its cells as it opens; in the
// page's document every added style element restyles the whole page, so each
// new terminal cost more than the last. Inside its root a terminal restyles
// only itself. All the roots share one style sheet.
import xtermCss from '@xterm/xterm/css/xterm.css?inline';
import insideCss from './insideTerminal.css?inline';
import scrollbarsCss from './scrollbars.css?inline';

const CSS = [xtermCss, scrollbarsCss, insideCss].join('\n');

let shared: CSSStyleSheet | undefined;

function adopt(root: ShadowRoot): void {
  // A web view without constructed style sheets gets a copy in each root.
  if (root.adoptedStyleSheets === undefined) {
    const style = document.createElement('style');
    style.textContent = CSS;
    root.appendChild(style);
    return;
  }
  if (!shared) {
    shared = new CSSStyleSheet();
    shared.replaceSync(CSS);
  }
  root.adoptedStyleSheets = [shared];
}

/** Where a terminal opens: `parent`, inside `root`, whose host element is in the page. */
export interface TerminalRoot {
  root: ShadowRoot;
  parent: HTMLElement;
}

/** Adds to `container` an element with a shadow root of its own to open a terminal in. */
export function terminalRoot(container: HTMLElement): TerminalRoot {
  const host = document.createElement('div');
  host.className = 'terminal-shadow-host';
  const root = host.attachShadow({ mode: 'open' });
  adopt(root);
  const parent = document.createElement('div');
  parent.className = 'terminal-parent';
  root.appendChild(parent);
  container.appendChild(host);
  return { root, parent };
}
