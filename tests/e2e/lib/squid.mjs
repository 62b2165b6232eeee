// Debian's squid as a school's proxy for end-to-end tests: started in the
// foreground on a free port with its own configuration, no cache, and its
// logs in a temporary folder; Basic sign-in against a password file the
// test makes (openssl's apr1 hash, as htpasswd writes it), NTLM through
// squid's fake helper (which lets every handshake pass), or none.
import { spawn, execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, connect } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { waitUntil } from './harness.mjs';

export const squidProgram = '/usr/sbin/squid';

async function freePort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

const listening = (port) => new Promise((resolve) => {
  const socket = connect(port, '127.0.0.1');
  socket.on('connect', () => { socket.destroy(); resolve(true); });
  socket.on('error', () => resolve(false));
});

// `users`: { name: password } for Basic; `ntlm`: NTLM's fake helper; neither:
// every request is let through.
export async function startSquid({ users, ntlm = false } = {}) {
  const folder = mkdtempSync(path.join(tmpdir(), 'brenwick-squid-'));
  // Squid run as root hands its helpers and logs to "nobody": they must reach the folder.
  chmodSync(folder, 0o777);
  const port = await freePort();
  const lines = [
    `http_port 127.0.0.1:${port}`,
    `pid_filename ${folder}/squid.pid`,
    `cache_log ${folder}/cache.log`,
    `access_log ${folder}/access.log`,
    'cache_store_log none', 'netdb_filename none', 'pinger_enable off',
    'cache deny all', 'shutdown_lifetime 0 seconds', `coredump_dir ${folder}`,
  ];
  if (process.getuid() === 0) lines.push('cache_effective_user nobody');
  if (users) {
    const passwords = path.join(folder, 'passwords');
    const entries = Object.entries(users).map(([name, password]) => (
      `${name}:${execFileSync('openssl', ['passwd', '-apr1', password]).toString().trim()}`));
    writeFileSync(passwords, `${entries.join('\n')}\n`, { mode: 0o644 });
    lines.push(`auth_param basic program /usr/lib/squid/basic_ncsa_auth ${passwords}`,
      'auth_param basic realm school', 'auth_param basic children 2',
      'acl signed_in proxy_auth REQUIRED', 'http_access allow signed_in');
  } else if (ntlm) {
    lines.push('auth_param ntlm program /usr/lib/squid/ntlm_fake_auth', 'auth_param ntlm children 2',
      'acl signed_in proxy_auth REQUIRED', 'http_access allow signed_in');
  } else {
    lines.push('http_access allow all');
  }
  lines.push('http_access deny all');
  const conf = path.join(folder, 'squid.conf');
  writeFileSync(conf, `${lines.join('\n')}\n`, { mode: 0o644 });

  const child = spawn(squidProgram, ['-N', '-f', conf], { stdio: 'ignore' });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  await waitUntil(async () => child.exitCode !== null || listening(port), { what: 'squid', timeout: 30000 });
  if (child.exitCode !== null) {
    const log = path.join(folder, 'cache.log');
    throw new Error(`squid ended: ${existsSync(log) ? readFileSync(log, 'utf8') : ''}`);
  }
  const accessLog = path.join(folder, 'access.log');
  return {
    port,
    address: `127.0.0.1:${port}`,
    // Each request squid handled: "<status> <method> <target> <user>",
    // e.g. "TCP_TUNNEL/200 CONNECT localhost:47802 teacher".
    requests() {
      if (!existsSync(accessLog)) return [];
      return readFileSync(accessLog, 'utf8').split('\n').filter(Boolean).map((line) => {
        const fields = line.trim().split(/\s+/);
        return `${fields[3]} ${fields[5]} ${fields[6]} ${fields[7]}`;
      });
    },
    async stop() {
      child.kill('SIGTERM');
      await exited;
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

// The desktop's proxy settings as GNOME keeps them (org.gnome.system.proxy),
// written with gsettings into the home's own settings (GSettings' keyfile
// backend, under the home's XDG_CONFIG_HOME); `settings` maps
// "schema key" to a GVariant text. The environment that makes a program
// of that home read them as a GNOME session's program does:
// glib-networking's GNOME resolver serves only where XDG_CURRENT_DESKTOP
// names GNOME.
export function desktopProxySettings(home, settings) {
  const env = { ...process.env, XDG_CONFIG_HOME: home.env.XDG_CONFIG_HOME, GSETTINGS_BACKEND: 'keyfile' };
  for (const [where, value] of Object.entries(settings)) {
    const [schema, key] = where.split(' ');
    execFileSync('gsettings', ['set', schema, key, value], { env });
  }
  return { XDG_CURRENT_DESKTOP: 'GNOME', GSETTINGS_BACKEND: 'keyfile' };
}
