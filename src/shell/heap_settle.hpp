#pragma once
// Start-up paints the page several times at full size in software (textures and
// backing stores of megabytes each); glibc keeps what those frames freed
// resident, some twenty megabytes that an idle program never uses again. A few
// seconds after the page finishes loading, that memory goes back to the system.
class QWebEnginePage;

namespace corvane::shell {

// Each load of the page that stays quiet for the settling time ends in one
// release, logged with the resident size before and after.
void release_heap_when_page_settles(QWebEnginePage& page);

}  // namespace corvane::shell
