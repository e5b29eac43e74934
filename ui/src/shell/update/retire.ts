// When an update install retires the running session, its work stops as it
// does when the core goes away: in-flight requests are cancelled, the
// research run slot is retired (so a run loop sends no further turn into the
// retiring session), running queries are cancelled, and voice closes.
import { stopWork, type StartupContext } from '../../startup/startup';

export function retireSession(ctx: StartupContext): void {
  stopWork(ctx);
  ctx.store.getState().setVoiceOpen(false);
}
