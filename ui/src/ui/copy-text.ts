import { commands } from '../bridge/commands';

/** Copies through the web view's clipboard; when that is refused, through the host. */
export async function copyText(text: string): Promise<void> {
  try {
    if (!navigator.clipboard) throw new Error('no clipboard');
    await navigator.clipboard.writeText(text);
  } catch {
    await commands.clipboardWrite(text);
  }
}
