import { describe, expect, it } from 'vitest';
import { chatLine, chatTitle, htmlExportLine, ocrLine, readError } from './telegram';

const NOW = 1_773_400_000_000;

describe('Telegram export lines', () => {
  it.each([
    [{ posts_window: 1, newest_at: null, images_unread: 0 }, 'tesseract', '1 post in 72 h · no posts yet'],
    [{ posts_window: 58, newest_at: NOW / 1000 - 30, images_unread: 1 }, 'tesseract', '58 posts in 72 h · newest just now · 1 screenshot not read yet'],
    [{ posts_window: 3, newest_at: NOW / 1000 - 7200, images_unread: 40 }, 'windows', '3 posts in 72 h · newest 2h ago · 40 screenshots not read yet'],
    [{ posts_window: 3, newest_at: NOW / 1000 - 7200, images_unread: 40 }, 'none', '3 posts in 72 h · newest 2h ago'],
  ] as const)('%j with %s', (chat, ocr, line) => expect(chatLine(chat, 72, ocr, NOW)).toBe(line));

  it.each([
    [0, null],
    [1, '1 export is in HTML — re-export as JSON.'],
    [2, '2 exports are in HTML — re-export as JSON.'],
  ])('%i HTML exports', (count, line) => expect(htmlExportLine(count)).toBe(line));

  it.each([
    ['vision', "Screenshots are read on this computer with Apple's built-in text recognition."],
    ['windows', "Screenshots are read on this computer with Windows' built-in text recognition."],
    ['tesseract', 'Screenshots are read with Tesseract.'],
    ['none', "Screenshots can't be read on this system. Install tesseract to read them; post text is still used."],
  ] as const)('ocr %s', (ocr, line) => expect(ocrLine(ocr)).toBe(line));

  it('titles chats and words a read failure', () => {
    expect([chatTitle({ name: '', chat_id: '-100' }), chatTitle({ name: 'Desk', chat_id: '-100' })]).toEqual(['Chat -100', 'Desk']);
    expect(readError({ ok: false, error_code: 'folder_not_found' })).toBe("Couldn't read the exports: folder not found.");
    expect(readError({ ok: true, error_code: null })).toBeNull();
  });
});
