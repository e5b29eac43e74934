// The stand-in core's canned answers, read from tools/corvaned/answers: one
// file per answer, {status, body}, named <op>.json or <op>.<variant>.json.
// Answers of host-only routes never reach the web views and are left out.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const ANSWERS_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../tools/corvaned/answers');
const CONTROL_API = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../contracts/control-api.json');

function hostOnlyOps(): Set<string> {
  const table = JSON.parse(fs.readFileSync(CONTROL_API, 'utf8')) as { routes: { op: string; host_only?: boolean }[] };
  return new Set(table.routes.filter((route) => route.host_only === true).map((route) => route.op));
}

export interface CannedAnswer {
  file: string;
  op: string;
  variant: string | null;
  status: number;
  body: unknown;
}

/** Op ids are "<area>.<action>": the first two dotted parts of a file name. */
function split(name: string): { op: string; variant: string | null } {
  const parts = name.replace(/\.json$/, '').split('.');
  return { op: `${parts[0]}.${parts[1]}`, variant: parts.length > 2 ? parts.slice(2).join('.') : null };
}

export function cannedAnswers(): CannedAnswer[] {
  const hostOnly = hostOnlyOps();
  return fs
    .readdirSync(ANSWERS_DIR)
    .filter((file) => file.endsWith('.json'))
    .sort()
    .map((file) => {
      const content = JSON.parse(fs.readFileSync(path.join(ANSWERS_DIR, file), 'utf8')) as { status: number; body: unknown };
      return { file, ...split(file), status: content.status, body: content.body };
    })
    .filter((answer) => !hostOnly.has(answer.op));
}

/** The default answer of an op, as the stand-in serves it when no variant is chosen. */
export function defaultAnswer(op: string): CannedAnswer {
  const found = cannedAnswers().find((answer) => answer.op === op && answer.variant === null);
  if (!found) throw new Error(`no canned answer for ${op}`);
  return found;
}
