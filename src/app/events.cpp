#include "app/events.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <mutex>

#include "log/log.hpp"

namespace corvane {
namespace {

struct HandleSlot {
  std::mutex mutex;
  std::optional<AppHandle> handle;
};

HandleSlot& slot() {
  // Released with the other statics after main returns, once the runtime has
  // been joined, so no task can still be emitting then.
  static HandleSlot instance;
  return instance;
}

bool is_letter_or_digit(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  auto category = u_charType(c);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

}  // namespace

void set_app_handle(AppHandle handle) {
  std::lock_guard lock(slot().mutex);
  slot().handle = std::move(handle);
}

std::optional<AppHandle> app_handle() {
  std::lock_guard lock(slot().mutex);
  return slot().handle;
}

bool validate_event_name(std::string_view name) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto length = static_cast<std::int32_t>(name.size());
  if (static_cast<std::size_t>(length) != name.size()) return false;
  std::int32_t offset = 0;
  while (offset < length) {
    UChar32 c;
    U8_NEXT(bytes, offset, length, c);
    if (c < 0) return false;
    if (c == '-' || c == '/' || c == ':' || c == '_') continue;
    if (!is_letter_or_digit(c)) return false;
  }
  return true;
}

void emit_app_event(std::string_view name, const PageJson& payload) noexcept {
  try {
    auto handle = app_handle();
    if (!handle || !*handle) return;
    if (!validate_event_name(name)) return;
    // The shell serialises again; this only finds payloads it could not send.
    try {
      (void)payload.dump();
    } catch (const PageJson::exception&) {
      return;
    }
    (*handle)->shell().emit_event(name, payload, std::nullopt);
  } catch (...) {
    // Emission failures are ignored by design.
  }
}

}  // namespace corvane
