// The Telegram exports card's lines.
import { formatRelativeAge } from '../../format/time';
import type { OcrEngine, TelegramChat } from '../../ops/schemas/engine';

const plural = (count: number, one: string, many: string) => `${count} ${count === 1 ? one : many}`;

export function chatLine(chat: Pick<TelegramChat, 'posts_window' | 'newest_at' | 'images_unread'>, windowHours: number, ocr: OcrEngine, nowMs: number): string {
  let line = `${plural(chat.posts_window, 'post', 'posts')} in ${windowHours} h · `;
  if (chat.newest_at === null || chat.newest_at === undefined) line += 'no posts yet';
  else {
    const age = formatRelativeAge(chat.newest_at, nowMs);
    line += age === 'just now' ? 'newest just now' : `newest ${age} ago`;
  }
  if (chat.images_unread > 0 && ocr !== 'none') line += ` · ${plural(chat.images_unread, 'screenshot', 'screenshots')} not read yet`;
  return line;
}

export function htmlExportLine(count: number): string | null {
  if (count <= 0) return null;
  return `${count === 1 ? '1 export is' : `${count} exports are`} in HTML — re-export as JSON.`;
}

export function ocrLine(ocr: OcrEngine): string {
  switch (ocr) {
    case 'vision':
      return "Screenshots are read on this computer with Apple's built-in text recognition.";
    case 'windows':
      return "Screenshots are read on this computer with Windows' built-in text recognition.";
    case 'tesseract':
      return 'Screenshots are read with Tesseract.';
    default:
      return "Screenshots can't be read on this system. Install tesseract to read them; post text is still used.";
  }
}

export const chatTitle = (chat: Pick<TelegramChat, 'name' | 'chat_id'>) => chat.name || `Chat ${chat.chat_id}`;

export const readError = (state: { ok: boolean; error_code?: string | null | undefined }): string | null =>
  !state.ok && state.error_code ? `Couldn't read the exports: ${state.error_code.replaceAll('_', ' ')}.` : null;
