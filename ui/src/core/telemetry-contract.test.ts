import fs from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { OP_TELEMETRY, TELEMETRY_EVENTS } from './telemetry';

const contract = JSON.parse(
  fs.readFileSync(path.resolve(__dirname, '../../../contracts/diagnostic-events.json'), 'utf8'),
) as string[];

describe('telemetry events', () => {
  it('are the names of the shared contract', () => {
    expect([...TELEMETRY_EVENTS]).toEqual(contract);
    expect(contract).toHaveLength(35);
  });

  it('cover every event an operation reports', () => {
    for (const [op, event] of Object.entries(OP_TELEMETRY)) expect(contract, op).toContain(event);
  });
});
