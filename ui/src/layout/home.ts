import { useEffect, useState } from 'react';
import { homeFolder } from '../bridge/machine';

/** The user's profile folder ("/" until the backend answers). */
export function useHomeFolder(): string {
  const [home, setHome] = useState('/');
  useEffect(() => {
    let live = true;
    void homeFolder().then((path) => live && setHome(path));
    return () => {
      live = false;
    };
  }, []);
  return home;
}
