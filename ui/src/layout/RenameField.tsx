import { useEffect, useRef, useState } from 'react';

interface Props {
  initial: string;
  commit(text: string): void;
  cancel(): void;
}

/** In-place label editor: Enter or leaving commits, Escape cancels. */
export function RenameField({ initial, commit, cancel }: Props) {
  const input = useRef<HTMLInputElement>(null);
  const [text, setText] = useState(initial);
  const done = useRef(false);

  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);

  const finish = (commitText: boolean) => {
    if (done.current) return;
    done.current = true;
    if (commitText) commit(text);
    else cancel();
  };

  return (
    <input
      ref={input}
      className="pane-rename"
      value={text}
      onChange={(e) => setText(e.target.value)}
      onPointerDown={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        if (e.key === 'Enter') finish(true);
        else if (e.key === 'Escape') {
          e.stopPropagation();
          finish(false);
        }
      }}
      onBlur={() => finish(true)}
    />
  );
}
