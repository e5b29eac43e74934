// The recorded host calls as a test prints them on failure. Statement
// passwords, typed keys and credentials, whole documents, holdings files and
// gateway tokens never reach the output: their members are masked wherever
// they sit in the arguments.
const SECRET_MEMBERS = new Set(['password', 'document_base64', 'content_b64', 'csv', 'key', 'credential', 'value', 'LLM_API_KEY']);
const SECRET_NAME = /(TOKEN|PASSWORD|SECRET)$/;
export const MASK = '«masked»';

export function maskSecrets(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(maskSecrets);
  if (typeof value !== 'object' || value === null) return value;
  return Object.fromEntries(
    Object.entries(value).map(([key, member]) => [key, SECRET_MEMBERS.has(key) || SECRET_NAME.test(key) ? MASK : maskSecrets(member)]),
  );
}

export function callLog(calls: readonly { command: string; args: unknown }[]): string {
  return calls.map((call) => `${call.command} ${JSON.stringify(maskSecrets(call.args))}`).join('\n');
}
