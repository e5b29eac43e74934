#include "shell_logic/tray/tray_placement.hpp"

#include <algorithm>
#include <cmath>

namespace corvane::core {
namespace {

std::int64_t scaled_size(int logical, double scale) {
  const double physical = std::clamp(logical * scale, 0.0, 4294967295.0);
  return static_cast<std::int64_t>(physical);  // truncated
}

PixelRect anchor_of(const PopoverPlacementInput& input) {
  if (input.icon && !input.icon->empty()) return *input.icon;
  if (input.pointer) return {input.pointer->x, input.pointer->y, 0, 0};
  if (input.primary) return {input.primary->x + input.primary->width, input.primary->y + input.primary->height, 0, 0};
  return {};
}

// The screen whose area holds the anchor's corner; an anchor on the far edge
// (the fallback corner) still counts as on that screen.
std::optional<PixelRect> screen_of(const PixelRect& anchor, const std::vector<PixelRect>& screens) {
  for (const auto& screen : screens) {
    if (anchor.x >= screen.x && anchor.x <= screen.x + screen.width && anchor.y >= screen.y &&
        anchor.y <= screen.y + screen.height) {
      return screen;
    }
  }
  return std::nullopt;
}

}  // namespace

PixelPoint place_tray_popover(const PopoverPlacementInput& input) {
  const double scale = std::isfinite(input.scale) && input.scale > 0 ? input.scale : 1.0;
  const auto width = scaled_size(kPopoverWidth, scale);
  const auto height = scaled_size(kPopoverHeight, scale);
  const auto anchor = anchor_of(input);

  // Integer division truncates toward zero, as each halving must.
  std::int64_t x = anchor.x + anchor.width / 2 - width / 2;
  std::int64_t y = 0;
  if (const auto screen = screen_of(anchor, input.screens)) {
    // The left bound wins when the popover is wider than the screen.
    x = std::max(screen->x, std::min(x, screen->x + screen->width - width));
    const bool room_above = anchor.y - screen->y >= height + kPopoverGap;
    y = room_above ? anchor.y - height - kPopoverGap : anchor.y + anchor.height + kPopoverGap;
  } else {
    if (x <= 0) x = 0;
    const bool room_above = anchor.y >= height + kPopoverGap;
    y = room_above ? anchor.y - height - kPopoverGap : anchor.y + anchor.height + kPopoverGap;
  }
  return {x, y};
}

}  // namespace corvane::core
