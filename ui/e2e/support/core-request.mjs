// The host's road of one research-core request, for the fake host: the route
// check, the query rules and the status mapping, then the loopback exchange
// with the stand-in core.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const contract = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'contracts', 'control-api.json');
const table = JSON.parse(fs.readFileSync(contract, 'utf8'));
const routes = new Map(table.routes.map((route) => [route.op, route]));

export class CoreError extends Error {
  constructor(kind, detail, status = null) {
    super(detail);
    this.kind = kind;
    this.detail = detail;
    this.status = status;
  }
  toJSON() {
    return { kind: this.kind, detail: this.detail, status: this.status };
  }
}

/** Looks the op up and writes the query, or raises the host's CoreError. */
export function resolveRequest(operation, query) {
  const route = routes.get(operation);
  if (!route) throw new CoreError('unknown_operation', `operation '${operation}' is not in the CoreOperation allowlist`);
  if (route.host_only) throw new CoreError('unknown_operation', `operation '${operation}' is restricted to the trusted host`);
  const accepted = route.query ?? [];
  const pairs = new URLSearchParams();
  if (query !== undefined && query !== null) {
    if (typeof query !== 'object' || Array.isArray(query)) throw new CoreError('bad_query', 'Query parameters must be an object.');
    for (const key of Object.keys(query).sort()) {
      if (!accepted.includes(key)) throw new CoreError('bad_query', `operation '${operation}' does not accept query parameter '${key}'`);
      const value = query[key];
      if (value === null) continue;
      if (typeof value === 'object') throw new CoreError('bad_query', `Query parameter '${key}' must be a scalar.`);
      pairs.append(key, typeof value === 'string' ? value : JSON.stringify(value));
    }
  }
  const search = pairs.toString();
  return { route, target: `${route.path.replace(/\/$/, '') || '/'}${search ? `?${search}` : ''}` };
}

function coreErrorDetail(data) {
  if (typeof data !== 'object' || data === null || Array.isArray(data)) return undefined;
  if (typeof data.detail === 'string') return data.detail;
  const error = data.error;
  if (typeof error === 'string') return error;
  if (typeof error === 'object' && error !== null) {
    const chosen = 'detail' in error ? error.detail : error.message;
    return typeof chosen === 'string' ? chosen : undefined;
  }
  return undefined;
}

/** Maps a reply to [status, data] or a CoreError, as the host does. */
export function mapReply(route, status, bodyText) {
  if (status === 503) {
    let detail;
    try {
      detail = coreErrorDetail(JSON.parse(bodyText));
    } catch {
      detail = undefined;
    }
    throw new CoreError('busy', detail ?? 'Corvane is still processing the previous request. Retry shortly.', 503);
  }
  let data;
  try {
    data = JSON.parse(bodyText);
  } catch (error) {
    throw new CoreError('decoding', `The core sent data this build cannot read: ${error.message} (after 0.0s)`, status);
  }
  if (status === 200 || (status === 400 && route.accepts_400_body)) return [status, data];
  const detail = coreErrorDetail(data);
  throw new CoreError('bad_status', detail ? `control API returned HTTP ${status}: ${detail}` : `control API returned HTTP ${status}`, status);
}

/** Sends one request to a core on loopback with its bearer token. */
export function exchange(connection, route, target, body) {
  return new Promise((resolve, reject) => {
    const payload = body === undefined || body === null ? Buffer.alloc(0) : Buffer.from(JSON.stringify(body));
    const request = http.request(
      {
        host: '127.0.0.1',
        port: connection.port,
        method: route.method,
        path: target,
        headers: {
          Authorization: `Bearer ${connection.token}`,
          'Content-Type': 'application/json',
          'Content-Length': payload.length,
          Connection: 'close',
        },
      },
      (response) => {
        const chunks = [];
        response.on('data', (chunk) => chunks.push(chunk));
        response.on('end', () => resolve({ status: response.statusCode ?? 0, body: Buffer.concat(chunks).toString('utf8') }));
        response.on('error', (error) => reject(new CoreError('transport', error.message)));
      },
    );
    request.on('error', (error) => reject(new CoreError('transport', error.message)));
    request.end(payload);
  });
}
