// The automatic news check runs once per subject and sign-in, page-wide, so
// switching away and back does not check again.
const checked = new Set<string>();

const keyOf = (generation: number, subject: string) => `${generation}:${subject}`;

export const wasAutoChecked = (generation: number, subject: string): boolean => checked.has(keyOf(generation, subject));

export function markAutoChecked(generation: number, subject: string): void {
  checked.add(keyOf(generation, subject));
}
