export type TimeoutClass = 'fast' | 'chat_turn' | 'voice_turn';

/** One control-API route the web views may call, as the host's table declares it. */
export interface RouteDef {
  readonly op: string;
  readonly method: string;
  readonly path: string;
  readonly timeout: TimeoutClass | number | string;
  readonly query: readonly string[];
  readonly accepts400Body: boolean;
}
