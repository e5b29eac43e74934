// Starts the built stand-in research core the way the host launches the real
// one: a launch id, a private data directory, and the three handshake lines
// on its standard output.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

export function standinPath() {
  return process.env.CORVANE_STANDIN ?? '';
}

export function standinAvailable() {
  const file = standinPath();
  return file !== '' && fs.existsSync(file);
}

export async function startStandin({ scenario } = {}) {
  const executable = standinPath();
  if (!standinAvailable()) throw new Error(`the stand-in core is not built: ${executable || '(CORVANE_STANDIN unset)'}`);
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'corvane-ui-standin-'));
  // The canned times as written: the suites pin their clocks to them.
  const pinned = { ...scenario, default: { times_as_written: true, ...scenario?.default } };
  fs.mkdirSync(path.join(dataDir, 'standin'), { recursive: true });
  fs.writeFileSync(path.join(dataDir, 'standin', 'scenario.json'), JSON.stringify(pinned));
  const child = spawn(executable, ['--launch-id', `ui-e2e-${process.pid}`], {
    env: { CORVANE_DATA_DIR: dataDir, PATH: '/usr/bin:/bin' },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const lines = readline.createInterface({ input: child.stdout });
  const handshake = {};
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the stand-in core sent no handshake within 30 s')), 30_000);
    child.once('exit', (code) => reject(new Error(`the stand-in core exited with ${code} before its handshake`)));
    lines.on('line', (line) => {
      const [key, ...rest] = line.split('=');
      if (key === 'CORVANE_CONTROL_TOKEN') handshake.token = rest.join('=');
      if (key === 'CORVANE_PORT') handshake.port = Number(rest.join('='));
      if (line.trim() === 'CORVANE_READY') {
        clearTimeout(timer);
        resolve();
      }
    });
  });
  return {
    connection: { token: handshake.token, port: handshake.port },
    stop: async () => {
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        await new Promise((resolve) => child.once('exit', resolve));
      }
      fs.rmSync(dataDir, { recursive: true, force: true });
    },
  };
}
