// The local service stand-in (tools/service_stand_in) for end-to-end tests: started on
// its fixed ports with a throwaway state folder, its request log collected.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import https from 'node:https';
import { after, before } from 'node:test';
import { buildDir, startDisplay, waitUntil } from './harness.mjs';

export const contentServer = 'https://localhost:47802';

// `program`: the stand-in to run (the Windows tests run the dev build's).
export async function startService(args = [], { program = path.join(buildDir, 'tools/service_stand_in/brenwick-service') } = {}) {
  const state = mkdtempSync(path.join(tmpdir(), 'brenwick-service-'));
  const lines = [];
  const child = spawn(program, ['--state-dir', state, ...args], { stdio: ['ignore', 'pipe', 'inherit'] });
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => lines.push(...chunk.split('\n')));
  const exited = new Promise((resolve) => child.on('exit', resolve));
  await waitUntil(() => lines.some((l) => l.startsWith('service ready')) || child.exitCode !== null,
    { what: 'the service stand-in', timeout: 30000 });
  if (child.exitCode !== null) throw new Error(`the service stand-in ended: ${lines.join('\n')}`);

  const caFile = path.join(state, 'ca.pem');
  // One request to the content server, trusting only the stand-in's authority.
  const request = (method, pathname, body = '') => new Promise((resolve, reject) => {
    const r = https.request(`${contentServer}${pathname}`, {
      method, ca: readFileSync(caFile), headers: { 'content-length': Buffer.byteLength(body) },
    }, (response) => {
      let body = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => { body += chunk; });
      response.on('end', () => resolve({ status: response.statusCode, body }));
    });
    r.on('error', reject);
    r.end(body);
  });
  return {
    state, caFile, lines, request,
    async stop() {
      child.kill('SIGTERM');
      await exited;
      rmSync(state, { recursive: true, force: true });
    },
  };
}

// A display (Xvfb with a window manager) and the service stand-in, started
// with `args`, for all of a test file's tests: started before the first,
// stopped after the last. The answer's `screen` and `service` are there
// once the file's tests run.
export function displayAndService(args = []) {
  const stage = {};
  before(async () => {
    stage.screen = await startDisplay();
    stage.service = await startService(args);
  });
  after(async () => {
    await stage.service?.stop();
    stage.screen?.stop();
  });
  return stage;
}
