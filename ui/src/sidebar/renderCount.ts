// How often the sidebar's components render, for the terminal benchmark:
// output alone must not make the sidebar draw again.
let renders = 0;

export function countRender(): void {
  renders++;
}

Object.defineProperty(window, '__nolvi_sidebar_renders', { get: () => renders, configurable: true });
