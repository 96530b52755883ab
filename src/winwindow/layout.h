// The form of the Win32 window: one table of its controls, in creation order, which is
// also the tab order (the message pane first, so the focus starts there).
//
// Positions and sizes are dialog units, relative to the control's group (the settings
// group Komunikace, the panel Ovladani, or the window's client area).  A dialog unit is a
// quarter of the form font's average character width across and an eighth of its height
// down, so the form grows with the system font and with the monitor's DPI.
//
// Pure arithmetic, free of the system's headers: the form.cpp measures the font and places
// the controls; the tests check the table's rectangles at every scale natively.
#pragma once

#include <array>
#include <string_view>

namespace kovrin::win {

enum ControlId : int {
    kNone = 0,
    // Ovladani
    kHlaseni = 100,
    kSoubor,
    kOpakovat,
    kStop,
    kProtokol,
    // Komunikace
    kComPort,
    kComRychlost,
    kComParita,
    kComTimeout,
    kComRts,
    kComAdrStanice,
    kComZdrojAdr,
    kComZaznam,
    kLabel1,
    kLabel4,
    kLabel2,
    kLabel3,
    kLabel6,
    kLabel5,
    kComTxD,
    kComRxE,
    kComRxD,
    // the window itself
    kProgressBar,
    kVarovani,
    kOvladani,
    kKomunikace,
    kStav,         // the status line under the pane
    kComZarizeni,  // the line under the port box
    kComHledat,    // the live list
    kComOverit,    // read-back after the download
    kComCekat,     // seconds to wait for a port that failed during a job
    kLabel7,
};

enum class Kind { Group, Frame, Label, List, Edit, Check, Panel, Mark, Pane, Button, Progress };

// left, top, width, height in dialog units
struct DluBox {
    int left;
    int top;
    int width;
    int height;
};

// A rectangle in pixels, right and bottom exclusive (as the system's RECT).
struct PixelRect {
    int left;
    int top;
    int right;
    int bottom;
};

// A width and height: in dialog units or in pixels, as the name says.
struct Extent {
    int cx;
    int cy;
};

struct FormControl {
    ControlId id;
    ControlId group;  // kKomunikace, kOvladani, or kNone for the window's client area
    Kind kind;
    std::string_view caption;  // code page 1250
    std::string_view hint;     // tool tip, code page 1250; empty for none
    DluBox box;
    bool visible;
};

// The client area in dialog units.
inline constexpr Extent kClientDlu = {412, 234};

const std::array<FormControl, 32>& FormControls();
const FormControl& EntryOf(ControlId id);

// Dialog units to pixels for a font's base units (average character width, height),
// rounded to the nearest pixel as the system's MulDiv rounds.
struct DialogUnits {
    int baseX = 6;
    int baseY = 13;
    int X(int dlu) const { return Scale(dlu, baseX, 4); }
    int Y(int dlu) const { return Scale(dlu, baseY, 8); }

  private:
    static int Scale(int value, int base, int per) {
        const long long product = static_cast<long long>(value) * base;
        const long long rounded =
            product >= 0 ? (product + per / 2) / per : -((-product + per / 2) / per);
        return static_cast<int>(rounded);
    }
};

// A control's rectangle in the window's client area, in pixels, when the client area is
// `extra` pixels wider and taller than the reference form: the groups, the port line, the
// bar, the pane and the status line take the width; the pane takes the height, and what
// stands below it moves down (Protokol and the warning mark also right).  Both edges of a
// box are converted, not its left edge and its width, so that boxes that touch in dialog
// units touch in pixels too and never overlap through rounding.
PixelRect PlaceControl(const FormControl& entry, const DialogUnits& units, Extent extra = {0, 0});

}  // namespace kovrin::win
