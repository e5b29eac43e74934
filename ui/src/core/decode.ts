// The decode kit: one named combinator per convention of the answer schemas,
// and the failure text every operation shares. Every answer schema is built
// from these, so the conventions hold the same way everywhere.
import { z } from 'zod';

type JsonKind = 'missing' | 'null' | 'array' | 'object' | 'string' | 'number' | 'boolean' | 'other';

function jsonKind(value: unknown): JsonKind {
  if (value === undefined) return 'missing';
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'array';
  switch (typeof value) {
    case 'object':
      return 'object';
    case 'string':
      return 'string';
    case 'number':
      return 'number';
    case 'boolean':
      return 'boolean';
    default:
      return 'other';
  }
}

function copyOf<T>(value: T): T {
  return typeof value === 'object' && value !== null ? (JSON.parse(JSON.stringify(value)) as T) : value;
}

/** Required: missing, null or of another type fails. The plain schema already says so. */
export const required = <S extends z.ZodType>(schema: S): S => schema;

/** Optional: may be missing or null; either way the value is absent. */
export const optional = <S extends z.ZodType>(schema: S) =>
  schema.nullish().transform((value): z.output<S> | undefined => value ?? undefined);

/** May be null: must be present, but null is allowed. */
export const mayBeNull = <S extends z.ZodType>(schema: S) => schema.nullable();

/** May be missing: may be left out, but never null. */
export const mayBeMissing = <S extends z.ZodType>(schema: S) => schema.optional();

/**
 * Default: a missing, null or wrong-kind value (for a text enum, one outside
 * its values) is replaced by the fallback before the schema runs. A list,
 * map or record of the right kind still has to decode: inner failures fail.
 */
export function dflt<S extends z.ZodType>(schema: S, fallback: z.input<S>) {
  const fallbackKind = jsonKind(fallback);
  const container = fallbackKind === 'array' || fallbackKind === 'object';
  return z.preprocess((value) => {
    if (container) return jsonKind(value) === fallbackKind ? value : copyOf(fallback);
    return schema.safeParse(value).success ? value : fallback;
  }, schema);
}

/**
 * Optional with default: missing or null stays absent; a present value that
 * cannot be read becomes the fallback.
 */
export function optionalDflt<S extends z.ZodType>(schema: S, fallback: z.input<S>) {
  return z.preprocess((value) => (value === null ? undefined : value), dflt(schema, fallback).optional());
}

/** Lenient list: a value that is not a list reads as empty; elements that fail are dropped. */
export function lenientList<S extends z.ZodType>(element: S) {
  return z
    .unknown()
    .transform((value): z.output<S>[] => {
      if (!Array.isArray(value)) return [];
      const kept: z.output<S>[] = [];
      for (const item of value) {
        const result = element.safeParse(item);
        if (result.success) kept.push(result.data as z.output<S>);
      }
      return kept;
    });
}

/** Map: a JSON object whose values all have the given type. */
export const map = <S extends z.ZodType>(value: S) => z.record(z.string(), value);

/** Open record: members the schema does not list are kept unchanged. */
export const openRecord = <T extends z.ZodRawShape>(shape: T) => z.looseObject(shape);

/** Closed record: members the schema does not list are dropped. */
export const closedRecord = <T extends z.ZodRawShape>(shape: T) => z.object(shape);

/** Integer: a whole number (zero and negatives included). */
export const integer = () => z.number().refine(Number.isInteger, { message: 'Expected a whole number' });

/** Positive integer: a whole number above 0. */
export const positiveInteger = () =>
  z.number().refine((value) => Number.isInteger(value) && value > 0, { message: 'Expected a whole number above 0' });

/** Number or text: either is accepted as it is. */
export const numberOrText = () => z.union([z.number(), z.string()]);

/** The error an answer that does not fit its schema raises. */
export class UnreadableAnswerError extends Error {
  override readonly name = 'UnreadableAnswerError';
}

export function unreadableText(op: string, error: z.ZodError): string {
  const issue = error.issues[0];
  const path = issue?.path.length ? ` at ${issue.path.map(String).join('.')}` : '';
  const message = issue?.message ? issue.message : 'invalid';
  return `Core sent unreadable ${op}${path}: ${message}`;
}

/** Applies an answer schema; a failure names the op and the first problem's path. */
export function decodeAnswer<S extends z.ZodType>(op: string, schema: S, data: unknown): z.output<S> {
  const result = schema.safeParse(data);
  if (result.success) return result.data as z.output<S>;
  throw new UnreadableAnswerError(unreadableText(op, result.error));
}
