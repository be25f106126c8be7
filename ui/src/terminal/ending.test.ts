import { describeEnding } from './ending';

it.each([
  [{ code: 0 }, 'Exited'],
  [{ code: 3 }, 'Exited with code 3'],
  [{ signal: 9 }, 'Ended by SIGKILL'],
  [{ signal: 64 }, 'Ended by signal 64'],
  [{ reason: 'the session host stopped' }, 'Session ended: the session host stopped'],
  [{}, 'Ended'],
  [undefined, 'Ended'],
])('%j reads %j', (ending, text) => expect(describeEnding(ending)).toBe(text));
