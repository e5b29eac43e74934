import fs from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { findRoute, ROUTES, TURN_DEADLINES_MS } from './routes';

interface HostRoute {
  op: string;
  method: string;
  path: string;
  timeout?: unknown;
  query?: string[];
  accepts_400_body?: boolean;
  host_only?: boolean;
}
const table = JSON.parse(fs.readFileSync(path.resolve(__dirname, '../../../contracts/control-api.json'), 'utf8')) as {
  routes: HostRoute[];
  timeouts_seconds: { chat_turn: number };
};

describe('route list', () => {
  it('holds the 90 routes the web views may call, field by field equal to the host table', () => {
    const expected = table.routes
      .filter((route) => route.host_only !== true)
      .map((route) => ({
        op: route.op,
        method: route.method,
        path: route.path,
        timeout: route.timeout ?? 'fast',
        query: route.query ?? [],
        accepts400Body: route.accepts_400_body === true,
      }));
    expect(ROUTES).toHaveLength(90);
    expect(ROUTES).toEqual(expected);
  });

  it('leaves every host-only route out', () => {
    for (const route of table.routes.filter((r) => r.host_only)) expect(findRoute(route.op)).toBeUndefined();
  });

  it('keeps the turn deadlines equal to the chat-turn class', () => {
    expect(TURN_DEADLINES_MS['chat.send']).toBe(table.timeouts_seconds.chat_turn * 1000);
    expect(TURN_DEADLINES_MS['research.advance']).toBe(table.timeouts_seconds.chat_turn * 1000);
  });
});
