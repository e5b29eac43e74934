// Small helpers shared by the operation wrappers.
import type { z } from 'zod';
import { call, type CoreAnswer, type Query } from '../core/client';

export interface OperationRequest {
  query?: Query | undefined;
  body?: unknown;
  requestId?: number | undefined;
  signal?: AbortSignal | undefined;
}

/** Calls an operation and answers its decoded answer with the status. */
export function ask<S extends z.ZodType>(op: string, schema: S, parts: OperationRequest = {}): Promise<CoreAnswer<z.output<S>>> {
  return call(op, schema, parts.query, parts.body, parts.requestId, parts.signal);
}

/** Calls an operation and answers only its decoded answer. */
export async function answer<S extends z.ZodType>(op: string, schema: S, parts: OperationRequest = {}): Promise<z.output<S>> {
  return (await ask(op, schema, parts)).data;
}

/** The record without its members whose value is undefined: members sent only when given. */
export function whenGiven<T extends Record<string, unknown>>(record: T): Partial<T> {
  const kept: Partial<T> = {};
  for (const key of Object.keys(record) as (keyof T)[]) {
    if (record[key] !== undefined) kept[key] = record[key];
  }
  return kept;
}

/** A refusal that the wrapper words itself (not a transport error and not a decode failure). */
export class OperationRefused extends Error {
  override readonly name = 'OperationRefused';
}

/** The code with every "_" as a blank: how the interface words a core's error code. */
export const codeWords = (code: string): string => code.replaceAll('_', ' ');
