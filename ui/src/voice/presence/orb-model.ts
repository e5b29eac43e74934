import { STAGE_KEYS } from '../../research/stages';

// The orb's geometry as a pure function of the voice phase, so the drawing
// stays a plain replay of numbers.

export type OrbPhase =
  | 'connecting'
  | 'idle'
  | 'listening'
  | 'transcribing'
  | 'thinking'
  | 'researching'
  | 'verifying'
  | 'speaking'
  | 'confirming'
  | 'error';

export const ORB_PHASE_LABELS: Readonly<Record<OrbPhase, string>> = {
  connecting: 'Connecting',
  idle: 'Idle',
  listening: 'Listening',
  transcribing: 'Transcribing',
  thinking: 'Thinking',
  researching: 'Researching',
  verifying: 'Checking',
  speaking: 'Speaking',
  confirming: 'Confirmation needed',
  error: 'Error',
};

export type OrbColour = '--status-warn' | '--status-bad' | '--ink-faint' | '--accent';

export interface OrbInputs {
  readonly phase: OrbPhase;
  /** Microphone level, 0..1. */
  readonly level: number;
  /** Speech pulse, 0..1. */
  readonly pulse: number;
  /** The running dossier's stage cursor, else its stage, while researching. */
  readonly stage: string | null;
  readonly dataPoints: number;
}

export interface OrbModel {
  readonly colour: OrbColour;
  /** Scale of the ring. */
  readonly scale: number;
  /** Scale of the whole orb (speaking only). */
  readonly outerScale: number;
  readonly ticks: number;
  readonly lit: readonly boolean[];
}

const clamp01 = (value: number) => (Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 0);

function colourOf(phase: OrbPhase): OrbColour {
  if (phase === 'confirming') return '--status-warn';
  if (phase === 'error') return '--status-bad';
  if (phase === 'connecting') return '--ink-faint';
  return '--accent';
}

function scaleOf(phase: OrbPhase, level: number, pulse: number): number {
  if (phase === 'listening' || phase === 'transcribing') return 1 + 0.18 * level;
  if (phase === 'speaking') return 1 + 0.08 * pulse;
  if (phase === 'idle') return 1.02;
  return 1;
}

export function orbModel(inputs: OrbInputs): OrbModel {
  const { phase } = inputs;
  const level = clamp01(inputs.level);
  const pulse = clamp01(inputs.pulse);
  const ticks = phase === 'researching' ? 9 : phase === 'thinking' || phase === 'verifying' ? 4 : 0;
  const tick =
    phase === 'researching'
      ? (STAGE_KEYS as readonly string[]).indexOf(inputs.stage ?? '') + 1
      : Math.min(Math.max(0, Math.floor(inputs.dataPoints)), 4);
  const lit = Array.from({ length: ticks }, (_, k) => (phase === 'researching' ? k < Math.min(tick, ticks) : k <= tick % ticks));
  return {
    colour: colourOf(phase),
    scale: scaleOf(phase, level, pulse),
    outerScale: phase === 'speaking' ? 1 + 0.06 * pulse : 1,
    ticks,
    lit,
  };
}

/** The parts of a 2D context the orb uses. */
export type OrbContext = Pick<
  CanvasRenderingContext2D,
  | 'setTransform'
  | 'clearRect'
  | 'save'
  | 'restore'
  | 'translate'
  | 'scale'
  | 'beginPath'
  | 'arc'
  | 'moveTo'
  | 'lineTo'
  | 'stroke'
  | 'fill'
  | 'strokeStyle'
  | 'fillStyle'
  | 'lineWidth'
  | 'globalAlpha'
  | 'shadowBlur'
  | 'shadowColor'
  | 'lineCap'
> & { filter?: string };

/** Draws the orb on a canvas of S × S CSS pixels whose backing store is S × dpr. */
export function drawOrb(ctx: OrbContext, model: OrbModel, size: number, dpr: number, colour: (token: OrbColour) => string): void {
  const c = size / 2;
  const ink = colour(model.colour);
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.clearRect(0, 0, size, size);
  ctx.save();
  ctx.translate(c, c);
  ctx.scale(model.outerScale, model.outerScale);
  ctx.translate(-c, -c);

  const radius = 0.38 * size * model.scale;
  if ('filter' in ctx) {
    ctx.save();
    ctx.filter = `blur(${Math.min(6, 0.08 * size)}px)`;
    ctx.globalAlpha = 0.55;
    ctx.strokeStyle = ink;
    ctx.lineWidth = 0.04 * size;
    ctx.beginPath();
    ctx.arc(c, c, radius + 2, 0, Math.PI * 2);
    ctx.stroke();
    ctx.restore();
  }
  ctx.globalAlpha = 0.9;
  ctx.strokeStyle = ink;
  ctx.lineWidth = 0.03 * size;
  ctx.beginPath();
  ctx.arc(c, c, radius, 0, Math.PI * 2);
  ctx.stroke();

  ctx.lineCap = 'round';
  ctx.lineWidth = 0.02 * size;
  for (let k = 0; k < model.ticks; k += 1) {
    const angle = -Math.PI / 2 + (k * 2 * Math.PI) / model.ticks;
    const cos = Math.cos(angle);
    const sin = Math.sin(angle);
    ctx.globalAlpha = model.lit[k] ? 0.95 : 0.28;
    ctx.beginPath();
    ctx.moveTo(c + 0.28 * size * cos, c + 0.28 * size * sin);
    ctx.lineTo(c + 0.36 * size * cos, c + 0.36 * size * sin);
    ctx.stroke();
  }

  ctx.globalAlpha = 1;
  ctx.shadowColor = ink;
  ctx.shadowBlur = 0.08 * size;
  ctx.fillStyle = '#ffffff';
  ctx.beginPath();
  ctx.arc(c, c, 0.11 * size, 0, Math.PI * 2);
  ctx.fill();
  ctx.restore();
}
