// The stage record's findings walker over a full dossier: nine stages of 40
// keys each in every value shape, read from JSON text as the core stores them.
// It runs on each 15 s dossier reload that changes the record and must stay a
// small fraction of one 16.7 ms frame; vitest prints it against the frame.
// A benchmark, never a test.
import { bench, describe } from 'vitest';
import { STAGE_KEYS } from '../../src/research/stages';
import { STAGE_KEY_ORDER, stageFindings } from '../../src/research/views/findings';

const FRAME_MS = 1000 / 60;

function value(index: number): unknown {
  switch (index % 8) {
    case 0:
      return 12.345 + index;
    case 1:
      return `Short finding ${index}`;
    case 2:
      return `A long narrative finding ${index} `.repeat(8);
    case 3:
      return [`first ${index}`, `second ${index}`, `third ${index}`];
    case 4:
      return [
        { name: `Row ${index}`, share_pct: 41.2, note: 'n'.repeat(170), region: 'India' },
        { segment: `Segment ${index}`, growth_pct: 7.5, driver: 'Deal wins' },
      ];
    case 5:
      return { rivalry: 3.6, new_entrants: 1.4, substitutes: 'moderate (3)', buyer_power: 4.2, supplier_power: 2 };
    case 6:
      return { bear: 1500, base: 1930, bull: 2300 };
    default:
      return null;
  }
}

const stages = STAGE_KEYS.map((stage) => {
  const keys = [...(STAGE_KEY_ORDER[stage] ?? [])];
  for (let extra = 0; keys.length < 39; extra++) keys.push(`extra_metric_${extra}_pct`);
  const findings: Record<string, unknown> = Object.fromEntries(keys.map((key, index) => [key, value(index)]));
  findings.news_read = [
    { status: 'reported', source: 'Wire', headline: 'Order win', published: '2026-02-20T09:30:00Z', direction: 'positive', affects: 'upside_pct', so_what: 'More cash.' },
    { status: 'none_material' },
  ];
  return { stage, text: JSON.stringify(findings) };
});

describe('findings walker', () => {
  bench(`one frame, ${FRAME_MS.toFixed(1)} ms (reference)`, () => {
    const end = performance.now() + FRAME_MS;
    while (performance.now() < end);
  }, { iterations: 20, time: 0 });
  bench('nine stages of 40 keys, from JSON text', () => {
    for (const { stage, text } of stages) stageFindings(stage, text);
  });
});
