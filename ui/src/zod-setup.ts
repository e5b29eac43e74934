// Must be the first module the entry evaluates. Without jitless mode Zod probes
// `new Function` when the first schema is built; the page's policy forbids
// string evaluation, so the probe would be blocked and reported as a violation.
import { z } from 'zod';

z.config({ jitless: true });
