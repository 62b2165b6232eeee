// A code-signing certificate of an authority made for one test run, as a
// release is signed with the publisher's, and the check of a file's
// Authenticode signature against that authority.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';

// The authority, the signing certificate's chain and its key, in a new
// folder inside `work`.
export function makeCodeSigningKeys(work) {
  const keys = mkdtempSync(path.join(work, 'codesign-'));
  const at = (name) => path.join(keys, name);
  const openssl = (...args) => execFileSync('openssl', args, { stdio: 'ignore' });
  openssl('req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', at('ca.key'), '-out', at('ca.pem'), '-days', '2',
    '-subj', '/CN=Brenwick test code-signing authority', '-addext', 'basicConstraints=critical,CA:TRUE',
    '-addext', 'keyUsage=critical,keyCertSign,cRLSign');
  openssl('req', '-newkey', 'rsa:2048', '-nodes', '-keyout', at('sign.key'), '-out', at('sign.csr'), '-subj', '/CN=Velmora test publisher');
  writeFileSync(at('sign.ext'), 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n');
  openssl('x509', '-req', '-in', at('sign.csr'), '-CA', at('ca.pem'), '-CAkey', at('ca.key'), '-CAcreateserial',
    '-out', at('sign.pem'), '-days', '2', '-extfile', at('sign.ext'));
  writeFileSync(at('chain.pem'), readFileSync(at('sign.pem')) + readFileSync(at('ca.pem')));
  return { ca: at('ca.pem'), cert: at('chain.pem'), key: at('sign.key') };
}

// Whether osslsigncode finds in `file` a valid signature of the authority
// `keys` were made by.
export function signedByTestPublisher(keys, file) {
  try {
    execFileSync('osslsigncode', ['verify', '-CAfile', keys.ca, '-in', file], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}
