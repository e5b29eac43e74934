// The operations object: one wrapper per research-core operation the screens
// use, each sending exactly its request and handing back its decoded answer.
// The broker operations live apart, in the broker wrapper.
import { engineOps } from './engine-ops';
import { portfolioOps } from './portfolio-ops';
import { researchOps } from './research-ops';

export const operations = { ...engineOps, ...portfolioOps, ...researchOps };

export type Operations = typeof operations;
