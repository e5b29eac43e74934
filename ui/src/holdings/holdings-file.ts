// The manual holdings file: how many there are, and what an import answered.
export function manualCount(holdings: readonly object[]): number {
  return holdings.filter((holding) => {
    const fields = holding as Record<string, unknown>;
    return fields['venue'] === 'manual' || fields['source'] === 'manual';
  }).length;
}

export function manualDetail(connected: boolean, count: number): string {
  if (!connected) return 'Core offline';
  if (count > 0) return `On — ${count} ${count === 1 ? 'holding' : 'holdings'}`;
  return 'Not set up';
}

/** The message after `portfolio.syncCsv`. */
export function csvImportMessage(result: Readonly<Record<string, unknown>>): string {
  if (result['ok'] === false) return typeof result['detail'] === 'string' && result['detail'] !== '' ? result['detail'] : 'Import failed.';
  const number = (value: unknown) => (typeof value === 'number' ? value : undefined);
  const count = number(result['imported']) ?? number(result['added']) ?? 0;
  return `Imported ${count} holding(s).`;
}

/** What a chosen CSV answer means for the holdings dialog. */
export type CsvChoice = { kind: 'file'; name: string; text: string } | { kind: 'message'; text: string } | { kind: 'none' };

export function readCsvChoice(answer: unknown): CsvChoice {
  if (typeof answer !== 'object' || answer === null) return { kind: 'none' };
  const choice = answer as Record<string, unknown>;
  if (choice['error'] === 'too_large') return { kind: 'message', text: 'That file is too large to import.' };
  if (choice['error'] === 'not_utf8') return { kind: 'message', text: 'The file is not valid UTF-8 text.' };
  if ('error' in choice || typeof choice['text'] !== 'string') return { kind: 'none' };
  return { kind: 'file', name: typeof choice['name'] === 'string' ? choice['name'] : '', text: choice['text'] };
}

/** A book chosen at one review revision counts only while the revision is the same. */
export interface BookChoice {
  id: number;
  revision: string;
}

export const choiceFor = (choice: BookChoice | null, revision: string | undefined): number | null =>
  choice !== null && choice.revision === revision ? choice.id : null;
