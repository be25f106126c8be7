import { useEffect, useState } from 'react';
import { createPortal } from 'react-dom';
import { useAppStore } from '../store';
import { PARKING_ID, REHOSTED_EVENT, paneHosts } from './paneHosts';
import { StartFailedNotice } from './StartFailedNotice';
import { TerminalView } from './TerminalView';

/**
 * Keeps one long-lived terminal element per session and moves it into
 * whichever host the layout currently shows, or into the parking element.
 */
function PaneKeeper({ id, parking }: { id: string; parking: HTMLElement }) {
  const [element, setElement] = useState<HTMLDivElement | null>(null);
  const failed = useAppStore((s) => s.sessions[id]?.startError !== undefined);

  useEffect(() => {
    let alive: HTMLDivElement | null = null;
    let frame = 0;
    const place = () => {
      const host = paneHosts.get(id);
      // A session that has never been on screen gets no terminal; the bus keeps its output.
      if (!alive && !host) return;
      if (!alive) {
        alive = document.createElement('div');
        alive.className = 'pane-alive';
        alive.setAttribute('data-pane-alive', id);
        setElement(alive);
      }
      const target = host ?? parking;
      if (alive.parentElement === target) return;
      target.appendChild(alive);
      alive.style.visibility = host ? 'visible' : 'hidden';
      if (host) {
        cancelAnimationFrame(frame);
        frame = requestAnimationFrame(() =>
          window.dispatchEvent(new CustomEvent(REHOSTED_EVENT, { detail: { id } })),
        );
      }
    };
    place();
    const unsubscribe = paneHosts.subscribe(id, place);
    return () => {
      unsubscribe();
      cancelAnimationFrame(frame);
      alive?.remove();
    };
  }, [id, parking]);

  if (!element) return null;
  return createPortal(failed ? <StartFailedNotice id={id} /> : <TerminalView id={id} />, element);
}

/** The parking element and one keeper for every session of the active workspace. */
export function PaneKeepers() {
  const order = useAppStore((s) => s.order);
  const [parking, setParking] = useState<HTMLDivElement | null>(null);
  return (
    <>
      <div id={PARKING_ID} ref={setParking} />
      {parking && order.map((id) => <PaneKeeper key={id} id={id} parking={parking} />)}
    </>
  );
}
