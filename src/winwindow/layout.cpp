#include "winwindow/layout.h"

#include <algorithm>
#include <stdexcept>

#include "console/formtexts.h"

namespace kovrin::win {

namespace {

constexpr std::string_view kNoText;

// The reference form (626 x 385 pixels at 96 DPI in an 8-point font) in dialog units, with
// a third row in Komunikace for the wait for a failed port.
// Labels stand two units lower than the boxes they name, so their text lines up.
// clang-format off
constexpr std::array<FormControl, 32> kControls = {{
    {kHlaseni, kOvladani, Kind::Pane, kNoText, kNoText, {11, 10, 379, 84}, true},
    {kSoubor, kOvladani, Kind::Button, txt::kSoubor, txt::kSouborHint, {32, 103, 50, 15}, true},
    {kOpakovat, kOvladani, Kind::Button, txt::kOpakovat, txt::kOpakovatHint, {96, 103, 50, 15},
     false},
    {kStop, kOvladani, Kind::Button, txt::kStop, kNoText, {160, 103, 50, 15}, false},
    {kProtokol, kOvladani, Kind::Button, txt::kProtokol, txt::kProtokolHint, {320, 103, 50, 15},
     false},
    {kComPort, kKomunikace, Kind::List, kNoText, kNoText, {32, 15, 49, 13}, true},
    {kComRychlost, kKomunikace, Kind::List, kNoText, kNoText, {128, 15, 54, 13}, true},
    {kComParita, kKomunikace, Kind::List, kNoText, kNoText, {219, 15, 49, 13}, true},
    {kComTimeout, kKomunikace, Kind::Edit, kNoText, kNoText, {309, 15, 27, 13}, true},
    {kComRts, kKomunikace, Kind::Check, txt::kRts, kNoText, {341, 16, 52, 10}, true},
    {kComAdrStanice, kKomunikace, Kind::Edit, kNoText, kNoText, {69, 39, 33, 13}, true},
    {kComHledat, kKomunikace, Kind::Button, txt::kHledat, txt::kHledatHint, {104, 39, 13, 13},
     true},
    {kComZdrojAdr, kKomunikace, Kind::Edit, kNoText, kNoText, {187, 39, 33, 13}, true},
    {kComZaznam, kKomunikace, Kind::Check, txt::kZaznam, txt::kZaznamHint, {226, 41, 48, 10}, true},
    {kComOverit, kKomunikace, Kind::Check, txt::kOverit, txt::kOveritHint, {276, 41, 40, 10}, true},
    {kComCekat, kKomunikace, Kind::Edit, kNoText, txt::kCekatHint, {69, 55, 33, 13}, true},
    {kComZarizeni, kKomunikace, Kind::Label, kNoText, kNoText, {32, 29, 361, 8}, true},
    {kLabel1, kKomunikace, Kind::Label, txt::kLabelPort, kNoText, {11, 17, 21, 8}, true},
    {kLabel4, kKomunikace, Kind::Label, txt::kLabelSpeed, kNoText, {91, 17, 37, 8}, true},
    {kLabel2, kKomunikace, Kind::Label, txt::kLabelParity, kNoText, {192, 17, 27, 8}, true},
    {kLabel3, kKomunikace, Kind::Label, txt::kLabelTimeout, kNoText, {277, 17, 32, 8}, true},
    {kLabel6, kKomunikace, Kind::Label, txt::kLabelStation, kNoText, {11, 41, 58, 8}, true},
    {kLabel5, kKomunikace, Kind::Label, txt::kLabelSource, kNoText, {123, 41, 64, 8}, true},
    {kLabel7, kKomunikace, Kind::Label, txt::kLabelCekat, kNoText, {11, 57, 58, 8}, true},
    {kComTxD, kKomunikace, Kind::Panel, txt::kTxd, kNoText, {320, 44, 22, 10}, false},
    {kComRxE, kKomunikace, Kind::Mark, txt::kMark, txt::kRxeHint, {347, 39, 11, 15}, false},
    {kComRxD, kKomunikace, Kind::Panel, txt::kRxd, kNoText, {363, 44, 22, 10}, true},
    {kProgressBar, kNone, Kind::Progress, kNoText, kNoText, {11, 83, 390, 10}, true},
    // The status line stops short of the warning mark, which stands at its right end.
    {kStav, kOvladani, Kind::Label, kNoText, kNoText, {11, 95, 359, 8}, true},
    {kVarovani, kOvladani, Kind::Mark, txt::kMark, kNoText, {373, 98, 17, 20}, false},
    // The frames last: at the bottom of the order, drawn behind what they hold.
    {kOvladani, kNone, Kind::Frame, kNoText, kNoText, {5, 98, 401, 129}, true},
    {kKomunikace, kNone, Kind::Group, txt::kKomunikace, kNoText, {5, 0, 401, 79}, true},
}};
// clang-format on

}  // namespace

const std::array<FormControl, 32>& FormControls() {
    return kControls;
}

const FormControl& EntryOf(ControlId id) {
    for (const FormControl& c : kControls)
        if (c.id == id) return c;
    throw std::logic_error("no such control");
}

PixelRect PlaceControl(const FormControl& entry, const DialogUnits& units, Extent extra) {
    int left = entry.box.left;
    int top = entry.box.top;
    if (entry.group != kNone) {
        const FormControl& group = EntryOf(entry.group);
        left += group.box.left;
        top += group.box.top;
    }
    int x = units.X(left);
    int y = units.Y(top);
    int width = units.X(left + entry.box.width) - x;
    int height = units.Y(top + entry.box.height) - y;
    const int dw = std::max(extra.cx, 0);
    const int dh = std::max(extra.cy, 0);
    switch (entry.id) {
        case kKomunikace:
        case kComZarizeni:
        case kProgressBar:
            width += dw;
            break;
        case kOvladani:
        case kHlaseni:
            width += dw;
            height += dh;
            break;
        case kStav:
            width += dw;
            y += dh;
            break;
        case kSoubor:
        case kOpakovat:
        case kStop:
            y += dh;
            break;
        case kProtokol:
        case kVarovani:
            x += dw;
            y += dh;
            break;
        default:
            break;
    }
    return {x, y, x + width, y + height};
}

}  // namespace kovrin::win
