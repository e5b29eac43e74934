// Where the popover opens for a given icon, scale and screen layout.
#include <gtest/gtest.h>

#include "shell_logic/tray/tray_placement.hpp"

namespace corvane::core {
namespace {

struct PlacementCase {
  const char* why;
  PopoverPlacementInput input;
  PixelPoint expected;
};

void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.why; }

class Placement : public testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, PutsThePopoverWhereExpected) {
  const auto placed = place_tray_popover(GetParam().input);
  EXPECT_EQ(placed.x, GetParam().expected.x) << GetParam().why;
  EXPECT_EQ(placed.y, GetParam().expected.y) << GetParam().why;
}

// Screens sized for scales 1, 1.25 and 2.
const PixelRect kScreen{0, 0, 1920, 1040};
const PixelRect kScreen125{0, 0, 2400, 1300};
const PixelRect kScreen2x{0, 0, 3840, 2080};

// The popover is 320 × 360 scaled and truncated (scale 1.003 gives 320 × 361). It is centred on
// the icon with integer halves, 8 px above it, or 8 px below when the top would leave the
// containing screen (368 px of room above is enough, 367 is not). It is clamped to that screen's
// left and right edges, and the left edge wins when the popover is wider than the screen. With no
// screen, x is floored at 0 and y at the top. A missing icon rectangle falls back to the pointer,
// then to the primary screen's bottom-right corner.
INSTANTIATE_TEST_SUITE_P(
    Table, Placement,
    testing::Values(
        // One screen at the origin, icon away from the right edge: the plain formula.
        PlacementCase{"scale 1, icon at the bottom", {1.0, PixelRect{1000, 1040, 24, 24}, {}, {kScreen}, kScreen},
                      {1000 + 12 - 160, 1040 - 360 - 8}},
        PlacementCase{"scale 1.25: W 400, H 450", {1.25, PixelRect{1000, 1250, 30, 30}, {}, {kScreen125}, kScreen125},
                      {1000 + 15 - 200, 1250 - 450 - 8}},
        PlacementCase{"scale 2", {2.0, PixelRect{2000, 2000, 48, 48}, {}, {kScreen2x}, kScreen2x},
                      {2000 + 24 - 320, 2000 - 720 - 8}},
        PlacementCase{"odd widths halve toward zero", {1.1, PixelRect{1001, 1000, 25, 25}, {}, {kScreen}, kScreen},
                      // W = 352, half 176; iw / 2 = 12; H = 396
                      {1001 + 12 - 176, 1000 - 396 - 8}},
        PlacementCase{"odd W halves toward zero", {1.003, PixelRect{1000, 1000, 20, 20}, {}, {kScreen}, kScreen},
                      // W = 320.96 -> 320; H = 361.08 -> 361
                      {1000 + 10 - 160, 1000 - 361 - 8}},
        PlacementCase{"icon at the top edge opens below", {1.0, PixelRect{1000, 0, 24, 24}, {}, {kScreen}, kScreen},
                      {852, 24 + 8}},
        PlacementCase{"just enough room above", {1.0, PixelRect{1000, 368, 24, 24}, {}, {kScreen}, kScreen},
                      {852, 0}},
        PlacementCase{"one pixel short of room above", {1.0, PixelRect{1000, 367, 24, 24}, {}, {kScreen}, kScreen},
                      {852, 367 + 24 + 8}},
        PlacementCase{"icon at the right edge is clamped", {1.0, PixelRect{1896, 1016, 24, 24}, {}, {kScreen}, kScreen},
                      {1920 - 320, 1016 - 368}},
        PlacementCase{"icon at the left edge is clamped", {1.0, PixelRect{0, 1016, 24, 24}, {}, {kScreen}, kScreen},
                      {0, 1016 - 368}},
        PlacementCase{"a monitor at negative x keeps the popover on it",
                      {1.0, PixelRect{-1900, 1016, 24, 24}, {}, {PixelRect{-1920, 0, 1920, 1040}, kScreen}, kScreen},
                      {-1920, 1016 - 368}},
        PlacementCase{"a screen below the origin decides above or below",
                      {1.0, PixelRect{1000, 1100, 24, 24}, {}, {PixelRect{0, 1080, 1920, 1080}}, kScreen},
                      {852, 1100 + 24 + 8}},
        PlacementCase{"wider than the screen: the left bound wins",
                      {1.0, PixelRect{100, 150, 24, 24}, {}, {PixelRect{50, 0, 200, 300}}, {}},
                      {50, 150 + 24 + 8}},
        PlacementCase{"no screen known: the plain formula, x floored at 0",
                      {1.0, PixelRect{100, 1000, 24, 24}, {}, {}, {}},
                      {0, 1000 - 368}},
        PlacementCase{"no screen known: nothing limits the right",
                      {1.0, PixelRect{1896, 1016, 24, 24}, {}, {}, {}},
                      {1896 + 12 - 160, 1016 - 368}},
        PlacementCase{"unknown rectangle: the pointer stands in",
                      {1.0, PixelRect{0, 0, 0, 0}, PixelPoint{1000, 1030}, {kScreen}, kScreen},
                      {1000 - 160, 1030 - 368}},
        PlacementCase{"unknown rectangle, no pointer: the primary screen's corner",
                      {1.0, std::nullopt, std::nullopt, {kScreen}, kScreen},
                      {1920 - 320, 1040 - 368}},
        PlacementCase{"nothing known at all", {1.0, std::nullopt, std::nullopt, {}, {}}, {0, 8}}));

}  // namespace
}  // namespace corvane::core
