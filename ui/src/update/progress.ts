// Download progress of an update as the banner shows it, built from the
// backend's "update:progress" events. No React, no DOM.

export type ProgressEvent =
  | { event: 'Started'; contentLength?: number | null }
  | { event: 'Progress'; chunkLength: number }
  | { event: 'Finished' };

export interface Progress {
  total: number;
  downloaded: number;
  /** Unknown until the first piece of a download of known length, or its end. */
  percent: number | null;
}

export const noProgress: Progress = { total: 0, downloaded: 0, percent: null };

export function applyProgress(progress: Progress, e: ProgressEvent): Progress {
  switch (e.event) {
    case 'Started':
      return { total: e.contentLength ?? 0, downloaded: 0, percent: null };
    case 'Progress': {
      const downloaded = progress.downloaded + e.chunkLength;
      const percent = progress.total > 0 ? Math.round((downloaded / progress.total) * 100) : progress.percent;
      return { ...progress, downloaded, percent };
    }
    case 'Finished':
      return { ...progress, percent: 100 };
  }
}

export function progressText(progress: Progress): string {
  return progress.percent === null ? 'Preparing update…' : `Downloading update… ${progress.percent}%`;
}
