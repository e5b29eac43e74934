export type Outcome = 'neutral' | 'supported' | 'bounded' | 'exception';

/** The outcome an audit status stands for, ignoring case. */
export function auditOutcome(status: string | null | undefined): Outcome {
  switch ((status ?? '').toLowerCase()) {
    case 'passed':
    case 'clean':
      return 'supported';
    case 'passed_with_notes':
    case 'passed with notes':
      return 'bounded';
    case 'failed':
      return 'exception';
    default:
      return 'neutral';
  }
}
