import { useEffect, useState } from 'react';

/**
 * Lets the test driver make the interface fail to render, to exercise the
 * error boundary. Only present when the page is under automation.
 */
export function RenderErrorProbe() {
  const [failing, setFailing] = useState(false);
  useEffect(() => {
    if (!navigator.webdriver) return;
    window.__nolvi_fail_render = () => setFailing(true);
    return () => {
      delete window.__nolvi_fail_render;
    };
  }, []);
  if (failing) throw new Error('render failure requested by the test driver');
  return null;
}
