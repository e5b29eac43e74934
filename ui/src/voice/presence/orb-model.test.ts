import { describe, expect, it } from 'vitest';
import { drawOrb, orbModel, type OrbContext, type OrbInputs } from './orb-model';

const at = (inputs: Partial<OrbInputs>): OrbInputs => ({ phase: 'idle', level: 0, pulse: 0, stage: null, dataPoints: 0, ...inputs });

describe('the orb model', () => {
  it.each<[Partial<OrbInputs>, number, number, number, number, string]>([
    [{ phase: 'listening', level: 0.5 }, 1.09, 1, 0, 0, '--accent'],
    [{ phase: 'transcribing', level: 2 }, 1.18, 1, 0, 0, '--accent'],
    [{ phase: 'idle' }, 1.02, 1, 0, 0, '--accent'],
    [{ phase: 'speaking', pulse: 1 }, 1.08, 1.06, 0, 0, '--accent'],
    [{ phase: 'researching', stage: 'financials' }, 1, 1, 9, 4, '--accent'],
    [{ phase: 'researching', stage: 'unknown' }, 1, 1, 9, 0, '--accent'],
    [{ phase: 'researching', stage: 'synthesis' }, 1, 1, 9, 9, '--accent'],
    [{ phase: 'thinking', dataPoints: 0 }, 1, 1, 4, 1, '--accent'],
    [{ phase: 'verifying', dataPoints: 2 }, 1, 1, 4, 3, '--accent'],
    [{ phase: 'verifying', dataPoints: 7 }, 1, 1, 4, 1, '--accent'],
    [{ phase: 'confirming' }, 1, 1, 0, 0, '--status-warn'],
    [{ phase: 'error' }, 1, 1, 0, 0, '--status-bad'],
    [{ phase: 'connecting' }, 1, 1, 0, 0, '--ink-faint'],
  ])('%o: scale %d, outer %d, %i ticks with %i lit, colour %s', (inputs, scale, outer, ticks, lit, colour) => {
    const model = orbModel(at(inputs));
    expect(model.scale).toBeCloseTo(scale, 10);
    expect(model.outerScale).toBeCloseTo(outer, 10);
    expect(model.ticks).toBe(ticks);
    expect(model.lit.filter(Boolean)).toHaveLength(lit);
    expect(model.colour).toBe(colour);
  });

  it('lights the first ticks in order while researching', () => {
    expect(orbModel(at({ phase: 'researching', stage: 'financials' })).lit).toEqual([true, true, true, true, false, false, false, false, false]);
  });
});

function recorder(withFilter: boolean) {
  const calls: Array<[string, ...unknown[]]> = [];
  const target: Record<string, unknown> = withFilter ? { filter: 'none' } : {};
  const ctx = new Proxy(target, {
    get: (t, key: string) => (key in t ? t[key] : (...args: unknown[]) => void calls.push([key, ...args])),
    set: (t, key: string, value) => {
      t[key] = value;
      calls.push([`${key}=`, value]);
      return true;
    },
    has: (t, key) => key in t,
  });
  return { ctx: ctx as unknown as OrbContext, calls };
}

describe('drawing the orb', () => {
  it('scales to the pixel ratio, draws the ring, its blurred copy, the ticks and the centre dot', () => {
    const { ctx, calls } = recorder(true);
    drawOrb(ctx, orbModel(at({ phase: 'listening', level: 0.5 })), 100, 2, (token) => `colour(${token})`);
    expect(calls[0]).toEqual(['setTransform', 2, 0, 0, 2, 0, 0]);
    const arcs = calls.filter(([name]) => name === 'arc').map((c) => c[3] as number);
    expect(arcs[0]).toBeCloseTo(38 * 1.09 + 2, 10);
    expect(arcs[1]).toBeCloseTo(38 * 1.09, 10);
    expect(arcs[2]).toBeCloseTo(11, 10);
    expect(calls).toContainEqual(['filter=', 'blur(6px)']);
    expect(calls).toContainEqual(['strokeStyle=', 'colour(--accent)']);
    expect(calls.filter(([name]) => name === 'lineTo')).toHaveLength(0);
  });

  it('draws lit and dim ticks and skips the blur where the context has no filter', () => {
    const { ctx, calls } = recorder(false);
    drawOrb(ctx, orbModel(at({ phase: 'researching', stage: 'financials' })), 40, 1, () => 'x');
    expect(calls.filter(([name]) => name === 'arc')).toHaveLength(2);
    const alphas: unknown[] = [];
    calls.forEach(([name, value], i) => {
      if (name === 'globalAlpha=' && calls[i + 2]?.[0] === 'moveTo') alphas.push(value);
    });
    expect(alphas).toEqual([0.95, 0.95, 0.95, 0.95, 0.28, 0.28, 0.28, 0.28, 0.28]);
  });
});
