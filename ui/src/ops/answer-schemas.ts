// Which answer schemas read each operation's answer: the table that the
// answer-file checks walk. An op read by several wrappers lists each schema.
import type { z } from 'zod';
import { BROKER_ANSWER_SCHEMAS } from './broker-wrapper';
import { ENGINE_ANSWER_SCHEMAS } from './engine-ops';
import { PORTFOLIO_ANSWER_SCHEMAS } from './portfolio-ops';
import { RESEARCH_ANSWER_SCHEMAS } from './research-ops';
import { VOICE_ANSWER_SCHEMAS } from './voice-ops';

export const ANSWER_SCHEMAS: Readonly<Record<string, readonly z.ZodType[]>> = {
  ...ENGINE_ANSWER_SCHEMAS,
  ...PORTFOLIO_ANSWER_SCHEMAS,
  ...BROKER_ANSWER_SCHEMAS,
  ...RESEARCH_ANSWER_SCHEMAS,
  ...VOICE_ANSWER_SCHEMAS,
};
