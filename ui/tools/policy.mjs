// The two content-security policies of the page, read from the shared contract
// that the host's tests read too.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const contract = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'contracts', 'content-security-policy.json');

export function readPolicies() {
  const { page, host } = JSON.parse(fs.readFileSync(contract, 'utf8'));
  if (typeof page !== 'string' || typeof host !== 'string' || !host.includes('{script_hashes}')) {
    throw new Error(`${contract} must hold the "page" and "host" policies, the latter with {script_hashes}`);
  }
  return { page, host };
}

export function hostPolicy(template, scriptHashes) {
  return template.replace('{script_hashes}', scriptHashes.join(' ')).replace(/ +;/g, ';');
}

const escapeAttribute = (text) => text.replace(/&/g, '&amp;').replace(/"/g, '&quot;');

/** The two meta elements, host policy first; both are enforced together. */
export function policyMetas(policies, scriptHashes) {
  return (
    `<meta http-equiv="Content-Security-Policy" content="${escapeAttribute(hostPolicy(policies.host, scriptHashes))}" />` +
    `<meta http-equiv="Content-Security-Policy" content="${escapeAttribute(policies.page)}" />`
  );
}
