import { useEffect, useState } from 'react';
import { invoke } from '../bridge/bridge';

let asked: Promise<string> | null = null;

/** The user's profile folder, asked of the backend once per page ("/" until it answers). */
export function useHomeFolder(): string {
  const [home, setHome] = useState('/');
  useEffect(() => {
    asked ??= invoke<string>('default_cwd').then(
      (path) => (typeof path === 'string' && path ? path : '/'),
      () => '/',
    );
    let live = true;
    void asked.then((path) => live && setHome(path));
    return () => {
      live = false;
    };
  }, []);
  return home;
}
