// Prompts that research runs send through chat; the chat transcript hides
// them and their replies.
export const RESEARCH_TRANSCRIPT_PREFIX = 'Continue the research dossier for ';
export const IPO_TRANSCRIPT_PREFIX = 'Continue the IPO research dossier for ';
export const TRANSCRIPT_PREFIXES: readonly string[] = [RESEARCH_TRANSCRIPT_PREFIX, IPO_TRANSCRIPT_PREFIX];
