#pragma once
// Where the tray popover opens, in physical pixels: centred over the icon, 8
// pixels above it, or below it when there is no room above; kept on the screen
// that holds the icon when that screen is known.
//
// When the icon's rectangle is unknown (a StatusNotifierItem host reports none,
// or the tray gave an empty one), the pointer position at the click stands in as
// a zero-size rectangle; without a pointer position, the bottom-right corner of
// the primary screen's available area does.
#include <cstdint>
#include <optional>
#include <vector>

namespace corvane::core {

struct PixelPoint {
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const PixelPoint&) const = default;
};

struct PixelRect {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

struct PopoverPlacementInput {
  double scale = 1.0;                 // the icon screen's device pixel ratio
  std::optional<PixelRect> icon;      // physical; none or empty when the tray does not say
  std::optional<PixelPoint> pointer;  // physical, at the click
  std::vector<PixelRect> screens;     // available areas of every screen, physical
  std::optional<PixelRect> primary;   // available area of the primary screen, physical
};

inline constexpr int kPopoverWidth = 320;
inline constexpr int kPopoverHeight = 360;
inline constexpr int kPopoverGap = 8;

// The popover's top-left corner in physical pixels.
PixelPoint place_tray_popover(const PopoverPlacementInput& input);

}  // namespace corvane::core
