// Sessions are named by (machine, id): a session on another machine lives in
// that machine's session host, and every command about it must say which.
// The page learns each session's machine from the answers that introduce the
// session (pty_spawn, pty_list) and adds it to the commands that name the
// session, so the rest of the page calls them alike for every pane. Pure.

/** The commands of live sessions, which the backend sends to the session's machine. */
const SESSION_COMMANDS: ReadonlySet<string> = new Set([
  'pty_spawn', 'pty_write', 'pty_resize', 'pty_kill', 'pty_rename', 'pty_list', 'pty_replay', 'pty_pause',
  'pty_resume', 'default_shell', 'read_pane_state', 'read_pane_activity', 'read_active_session', 'clear_active_session',
]);

export class MachineRoutes {
  private readonly machineOf = new Map<string, string>();

  /** `args` with the machine of the session they name, when it is another machine's. */
  route(cmd: string, args: Record<string, unknown>): Record<string, unknown> {
    if (!SESSION_COMMANDS.has(cmd) || typeof args.machine === 'string') return args;
    const id = typeof args.id === 'string' ? args.id : typeof args.paneId === 'string' ? args.paneId : null;
    const machine = id === null ? undefined : this.machineOf.get(id);
    return machine === undefined ? args : { ...args, machine };
  }

  /** Learns the machines of the sessions an answer describes. */
  learn(cmd: string, answer: unknown): void {
    if (cmd !== 'pty_spawn' && cmd !== 'pty_list') return;
    for (const info of Array.isArray(answer) ? answer : [answer]) {
      const { id, machine } = (info ?? {}) as { id?: unknown; machine?: unknown };
      if (typeof id === 'string' && typeof machine === 'string' && machine !== '') this.machineOf.set(id, machine);
    }
  }
}
