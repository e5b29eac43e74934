import { ROUTES } from '../generated/routes';
import type { RouteDef } from './route-types';

export { ROUTES };
export type { RouteDef };

const byOp = new Map<string, RouteDef>(ROUTES.map((route) => [route.op, route]));

export function findRoute(op: string): RouteDef | undefined {
  return byOp.get(op);
}

/** Deadlines of one model turn; the run loops wait one turn at most this plus a second. */
export const TURN_DEADLINES_MS: Readonly<Record<'chat.send' | 'research.advance', number>> = {
  'chat.send': 1_560_000,
  'research.advance': 1_560_000,
};
