// Terminals draw with WebGL where the window has a GPU and with xterm.js's
// DOM renderer everywhere else. Without a GPU, WebGL would run on the CPU
// rasterizer, slower than the DOM. A lost context (the GPU reset, or too many
// terminals for the driver) drops that terminal back to the DOM at once; the
// buffer is the terminal's, so nothing drawn is lost.
import type { IDisposable, ITerminalAddon } from '@xterm/xterm';
import { invoke } from '../bridge/bridge';

/** The part of a WebGL add-on this module relies on. */
export interface GpuAddon extends ITerminalAddon {
  onContextLoss(listener: () => void): IDisposable;
}

interface AddonHost {
  loadAddon(addon: ITerminalAddon): void;
}

/** Chooses each terminal's renderer; one per page. */
export class Renderers {
  private gpu: Promise<boolean> | null = null;
  // After one lost context, new terminals stay on the DOM renderer.
  private trouble = false;

  constructor(
    private readonly askGpu: () => Promise<boolean>,
    // Loaded only where it is used: windows without a GPU never load it.
    private readonly createAddon: () => Promise<GpuAddon> = async () => new (await import('@xterm/addon-webgl')).WebglAddon(),
  ) {}

  /**
   * Moves `term` to the GPU renderer once the window says it has a GPU.
   * Disposing the answer puts the terminal back on the DOM renderer.
   */
  attach(term: AddonHost): IDisposable {
    let addon: GpuAddon | null = null;
    let disposed = false;
    const drop = () => {
      const current = addon;
      addon = null;
      current?.dispose();
    };
    this.gpu ??= this.askGpu().catch(() => false);
    void this.gpu.then(async (yes) => {
      if (!yes || disposed || this.trouble) return;
      try {
        addon = await this.createAddon();
        if (disposed || this.trouble) return drop();
        addon.onContextLoss(() => {
          this.trouble = true;
          drop();
        });
        term.loadAddon(addon);
      } catch {
        // No WebGL context could be made: the DOM renderer stays.
        this.trouble = true;
        drop();
      }
    });
    return {
      dispose() {
        disposed = true;
        drop();
      },
    };
  }
}

export const renderers = new Renderers(() => invoke<boolean>('gpu_rendering').then((yes) => yes === true));
