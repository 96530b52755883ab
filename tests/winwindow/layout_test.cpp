// The Win32 window's form table, laid out in pixels as the window lays it out: at every
// scale the system offers and for the fonts a system may use, at the minimum size and
// grown, no two controls overlap and every control stays inside its group and the window.
#include "winwindow/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kovrin::win {
namespace {

struct Scale {
    int percent;
    DialogUnits units;
};

// The message fonts' base units at 96 DPI (MS Sans Serif and Tahoma 8 pt, Segoe UI 9 pt,
// and neighbours), at 100, 125, 150 and 200 %, each also a pixel narrower, wider, lower
// and taller, as a font's rounded metrics come out.
std::vector<Scale> Scales() {
    const std::vector<std::pair<int, int>> fonts = {{5, 13}, {6, 13}, {7, 15}, {7, 16}, {8, 16}};
    std::vector<Scale> scales;
    for (int percent : {100, 125, 150, 200})
        for (auto [x, y] : fonts)
            for (int dx : {-1, 0, 1})
                for (int dy : {-1, 0, 1}) {
                    DialogUnits units;
                    units.baseX = (x * percent + 50) / 100 + dx;
                    units.baseY = (y * percent + 50) / 100 + dy;
                    scales.push_back({percent, units});
                }
    return scales;
}

// The window's client area beyond the minimum: none, a pixel, an odd step, maximised.
const std::vector<Extent> kExtras = {{0, 0}, {1, 1}, {7, 3}, {0, 250}, {900, 600}};

bool Overlap(const PixelRect& a, const PixelRect& b) {
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

bool Inside(const PixelRect& inner, const PixelRect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

std::string Describe(ControlId id, const PixelRect& r) {
    return std::to_string(int(id)) + " (" + std::to_string(r.left) + "," + std::to_string(r.top) +
           ")-(" + std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

// A frame holds its group's controls; every other pair of controls must stand apart.
bool MayOverlap(const FormControl& a, const FormControl& b) {
    return a.group == b.id || b.group == a.id;
}

TEST(WinLayout, NoTwoControlsOverlapAtAnyScaleAndSize) {
    for (const Scale& scale : Scales())
        for (Extent extra : kExtras) {
            SCOPED_TRACE(std::to_string(scale.percent) + " %, base units " +
                         std::to_string(scale.units.baseX) + "x" +
                         std::to_string(scale.units.baseY) + ", grown by " +
                         std::to_string(extra.cx) + "x" + std::to_string(extra.cy));
            const PixelRect client = {0, 0, scale.units.X(kClientDlu.cx) + extra.cx,
                                      scale.units.Y(kClientDlu.cy) + extra.cy};
            const auto& controls = FormControls();
            for (std::size_t i = 0; i < controls.size(); ++i) {
                const FormControl& a = controls[i];
                const PixelRect ra = PlaceControl(a, scale.units, extra);
                EXPECT_LT(ra.left, ra.right) << Describe(a.id, ra);
                EXPECT_LT(ra.top, ra.bottom) << Describe(a.id, ra);
                EXPECT_TRUE(Inside(ra, client)) << Describe(a.id, ra) << " outside the window";
                if (a.group != kNone) {
                    const PixelRect group = PlaceControl(EntryOf(a.group), scale.units, extra);
                    EXPECT_TRUE(Inside(ra, group))
                        << Describe(a.id, ra) << " outside its group " << Describe(a.group, group);
                }
                for (std::size_t j = i + 1; j < controls.size(); ++j) {
                    const FormControl& b = controls[j];
                    if (MayOverlap(a, b)) continue;
                    const PixelRect rb = PlaceControl(b, scale.units, extra);
                    EXPECT_FALSE(Overlap(ra, rb))
                        << Describe(a.id, ra) << " overlaps " << Describe(b.id, rb);
                }
            }
            if (HasFailure()) return;  // one scale's report is enough to read
        }
}

// The pane takes what the window has beyond the minimum, and the rows below it follow.
TEST(WinLayout, ThePaneTakesTheGrownArea) {
    const DialogUnits units{7, 15};
    const PixelRect small = PlaceControl(EntryOf(kHlaseni), units);
    const PixelRect grown = PlaceControl(EntryOf(kHlaseni), units, {300, 200});
    EXPECT_EQ(grown.right - grown.left, small.right - small.left + 300);
    EXPECT_EQ(grown.bottom - grown.top, small.bottom - small.top + 200);
    for (ControlId below : {kStav, kSoubor, kProtokol, kVarovani})
        EXPECT_GE(PlaceControl(EntryOf(below), units, {300, 200}).top, grown.bottom) << below;
}

}  // namespace
}  // namespace kovrin::win
