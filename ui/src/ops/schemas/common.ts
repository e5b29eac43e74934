// Compositions of the decode kit that the answer schemas repeat often.
import { z } from 'zod';
import { dflt, lenientList, openRecord, optionalDflt } from '../../core/decode';

/** Optional with default null: missing stays absent, an unreadable value reads as null. */
export const orNull = <S extends z.ZodType>(schema: S) => optionalDflt(schema.nullable(), null);

/** Text, default the empty text. */
export const text = () => dflt(z.string(), '');

/** Number, default 0. */
export const count = () => dflt(z.number(), 0);

/** Boolean with the given default. */
export const flag = (fallback: boolean) => dflt(z.boolean(), fallback);

/** List with the default empty: a value that is not a list reads as empty; elements must decode. */
export const listOr = <S extends z.ZodType>(element: S) => dflt(z.array(element), []);

/** Lenient list of non-empty texts, default empty. */
export const nonEmptyTexts = () => lenientList(z.string().min(1));

/**
 * An open record whose members all have defaults; when missing or unreadable
 * it reads as the record with every member at its default.
 */
export function recordAtDefaults<T extends z.ZodRawShape>(shape: T) {
  const record = openRecord(shape);
  // Every member takes its own default, so the empty record is a valid input.
  return dflt(record, {} as z.input<typeof record>);
}
