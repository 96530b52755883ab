// The form of the Win32 window: one table of its controls, in creation order, which is
// also the tab order (the message pane first, so the focus starts there).
//
// Positions and sizes are dialog units, relative to the control's group (the settings
// group Komunikace, the panel Ovladani, or the window's client area).  A dialog unit is a
// quarter of the form font's average character width across and an eighth of its height
// down, so the form grows with the system font and with the monitor's DPI.
#pragma once

#include <windows.h>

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

struct FormControl {
    ControlId id;
    ControlId group;  // kKomunikace, kOvladani, or kNone for the window's client area
    Kind kind;
    std::string_view caption;  // code page 1250
    std::string_view hint;     // tool tip, code page 1250; empty for none
    RECT box;                  // left, top, width, height in dialog units
    bool visible;
};

// The client area in dialog units.
inline constexpr SIZE kClientDlu = {412, 234};

const std::array<FormControl, 32>& FormControls();
const FormControl& EntryOf(ControlId id);

// Dialog units to pixels for a font's base units (average character width, height).
struct DialogUnits {
    int baseX = 6;
    int baseY = 13;
    int X(int dlu) const { return MulDiv(dlu, baseX, 4); }
    int Y(int dlu) const { return MulDiv(dlu, baseY, 8); }
};
// The base units of a font as the system's dialogs compute them.
DialogUnits MeasureDialogUnits(HWND window, HFONT font);
// A control's rectangle in the window's client area, in pixels, when the client area is
// `extra` pixels wider and taller than the reference form: the groups, the port line, the
// bar, the pane and the status line take the width; the pane takes the height, and what
// stands below it moves down (Protokol and the warning mark also right).
RECT PlaceControl(const FormControl& entry, const DialogUnits& units, SIZE extra = {0, 0});

}  // namespace kovrin::win
