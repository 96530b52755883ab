// Texts of the operator's window (captions, hints, dialog titles, file filters), as
// code-page-1250 bytes like every other text of the console.  Both windows (src/window,
// src/winwindow) draw the same form from them and turn them into Unicode at their edge.
#pragma once

#include <string_view>

#include "platform/cp1250.h"

namespace kovrin::txt {

inline constexpr std::string_view kFormCaption = CP1250("Kovrin ver.0.91a");
inline constexpr std::string_view kKomunikace = CP1250("Komunikace");
inline constexpr std::string_view kLabelPort = CP1250("Port :");
inline constexpr std::string_view kLabelSpeed = CP1250("Rychlost :");
inline constexpr std::string_view kLabelParity = CP1250("Parita :");
inline constexpr std::string_view kLabelTimeout = CP1250("Timeout :");
inline constexpr std::string_view kLabelStation = CP1250("Adresa stanice :");
inline constexpr std::string_view kLabelSource = CP1250("Zdrojová adresa :");
inline constexpr std::string_view kRts = CP1250("CTS/RTS: ");
inline constexpr std::string_view kTxd = CP1250("TxD");
inline constexpr std::string_view kRxd = CP1250("RxD");
inline constexpr std::string_view kMark = CP1250("!");
inline constexpr std::string_view kRxeHint = CP1250("Zruší se kliknutím");
inline constexpr std::string_view kZaznam = CP1250("Záznam: ");
// The live list's button beside the station address, and its hint.
inline constexpr std::string_view kHledat = CP1250("…");
inline constexpr std::string_view kHledatHint =
    CP1250("Kdo je na lince: dotaz na stav všech adres 0–126; vybraná stanice se nastaví");
// Read-back after the download (Settings::readBack).
inline constexpr std::string_view kOverit = CP1250("Ověřit");
inline constexpr std::string_view kOveritHint =
    CP1250("Po downloadu přečte každý blok zpět ze stanice a porovná ho s odeslaným");
// The wait for a port that fails during a job (Settings::portWait), in seconds.
inline constexpr std::string_view kLabelCekat = CP1250("Čekat :");
inline constexpr std::string_view kCekatHint = CP1250(
    "Když port během úlohy vypadne (adaptér vytažen, spojení přerušeno), čekat tolik "
    "sekund, až se vrátí, a pokračovat; 0: úloha skončí");
// The hint ends with the trace file's path.
inline constexpr std::string_view kZaznamHint = CP1250("Zapisovat telegramy do souboru ");
// The trace file, beside the saved run log.
inline constexpr std::string_view kTraceName = CP1250("kovrin-trace.txt");

inline constexpr std::string_view kSoubor = CP1250("Soubor");
inline constexpr std::string_view kSouborHint = CP1250("Načíst soubor pro download");
inline constexpr std::string_view kOpakovat = CP1250("Opakovat");
inline constexpr std::string_view kOpakovatHint = CP1250("Zopakovat poslední nahrávání");
inline constexpr std::string_view kStop = CP1250("Stop");
inline constexpr std::string_view kProtokol = CP1250("Protokol");
inline constexpr std::string_view kProtokolHint = CP1250("Uložit protokol o downloadu");

inline constexpr std::string_view kOpenTitle = CP1250("Nahrát soubor");
inline constexpr std::string_view kLoaderFiles = CP1250("Nahrávací soubory (*.s24 *.cmd)");
inline constexpr std::string_view kAllFiles = CP1250("Všechny soubory (*)");
// The file patterns of the two filters, as the system's file dialog takes them.
inline constexpr std::string_view kLoaderPatterns = CP1250("*.s24;*.cmd");
inline constexpr std::string_view kAllPatterns = CP1250("*.*");
inline constexpr std::string_view kSaveTitle = CP1250("Uložit protokol");
inline constexpr std::string_view kSaveName = CP1250("protokol.txt");

// On the status line after the per cent: the time left of a file job.
inline constexpr std::string_view kTimeLeft = CP1250(" – zbývá ");
// In place of the time left while a request or block is sent again.
inline constexpr std::string_view kRepeating = CP1250(" – opakuje se");
// The status line: a piece of a running file job's line, and the end of a job.
inline constexpr std::string_view kSeparator = CP1250(" – ");
inline constexpr std::string_view kJobDone = CP1250("Hotovo");
inline constexpr std::string_view kJobFailed = CP1250("Přerušeno: ");
inline constexpr std::string_view kBytes = CP1250(" B");
// A good job's troubles on the line, counted separately: "šum 12×".
inline constexpr std::string_view kNoiseReports = CP1250("šum ");
inline constexpr std::string_view kUnrecognisedReplies = CP1250("nerozpoznaná odezva ");
inline constexpr std::string_view kLineErrors = CP1250("chyba linky ");
inline constexpr std::string_view kTimes = CP1250("×");
// A failure at a line of a file, the line counted from 1: "img.s24 line 4 (řádek:3): ".
inline constexpr std::string_view kLine = CP1250(" line ");
// The port line of a slow USB adapter: kSlowAdapter, its latency timer, kSlowAdapterHint.
inline constexpr std::string_view kSlowAdapter = CP1250(" – adaptér zdrží příjem až o ");
inline constexpr std::string_view kSlowAdapterHint = CP1250(" ms, nastavte 1 ms");

// The Protokol button's context menu: whom the run log names, and the key that signs each
// saved log (detached, NAME.minisig).
inline constexpr std::string_view kMenuOperator = CP1250("Operátor: ");
inline constexpr std::string_view kMenuSignKey = CP1250("Podpisový klíč…");
inline constexpr std::string_view kMenuNoSignKey = CP1250("Bez podpisového klíče");
// A check item: a JSON Lines record of the run written beside each saved log.
inline constexpr std::string_view kMenuRecord = CP1250("Záznam JSON vedle protokolu");
inline constexpr std::string_view kOperatorTitle = CP1250("Operátor");
inline constexpr std::string_view kOperatorPrompt =
    CP1250("Jméno operátora v protokolu (prázdné: přihlašovací jméno):");
inline constexpr std::string_view kSignKeyTitle = CP1250("Podpisový klíč");
inline constexpr std::string_view kKeyFiles = CP1250("Tajné klíče minisign (*.key)");
inline constexpr std::string_view kKeyPatterns = CP1250("*.key");
// The password box: the title, then the prompt with the key file's name after it.
inline constexpr std::string_view kPasswordTitle = CP1250("Heslo podpisového klíče");
inline constexpr std::string_view kPasswordPrompt = CP1250("Heslo ke klíči ");

// Searching the message pane (Ctrl+F): the find box's caption and its answer without a
// match, the text searched for after it.
inline constexpr std::string_view kFindTitle = CP1250("Hledat");
inline constexpr std::string_view kNotFound = CP1250("Nenalezeno: ");
// After a save of the run log, the file's name after it.
inline constexpr std::string_view kLogSaved = CP1250("Protokol uložen: ");

// Title of the message boxes: the program's name.
inline constexpr std::string_view kMessageTitle = CP1250("Kovrin");

}  // namespace kovrin::txt
