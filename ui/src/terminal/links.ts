// Links in terminal output (OSC 8 hyperlinks and plain addresses) open with
// the desktop's opener, and only for the schemes a user expects to click.
import { invoke } from '../bridge/bridge';

const OPENABLE = new Set(['http:', 'https:', 'mailto:']);

/** Whether a click on `target` may open it: http, https and mailto only. */
export function isOpenableLink(target: string): boolean {
  // Control characters and spaces never belong in an address worth opening.
  if (/[\u0000-\u0020\u007f-\u009f]/.test(target)) return false;
  try {
    const url = new URL(target);
    return OPENABLE.has(url.protocol) && (url.protocol === 'mailto:' ? url.pathname !== '' : url.hostname !== '');
  } catch {
    return false;
  }
}

/** Opens `target` with the desktop's opener; anything else does nothing. */
export function openLink(target: string): void {
  if (isOpenableLink(target)) invoke('open_link', { url: target }).catch(() => {});
}

/** The target of the hovered link, shown at the pane's bottom left as a browser does. */
export class LinkHover {
  private readonly element = document.createElement('div');

  constructor() {
    // xterm-hover keeps the pointer over it from reaching the terminal's links.
    this.element.className = 'pane-link-target xterm-hover';
    this.element.hidden = true;
  }

  attach(parent: HTMLElement): void {
    parent.appendChild(this.element);
  }

  show(target: string): void {
    if (!isOpenableLink(target)) return;
    this.element.textContent = target;
    this.element.hidden = false;
  }

  hide(): void {
    this.element.hidden = true;
  }

  dispose(): void {
    this.element.remove();
  }
}
