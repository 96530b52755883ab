// Texts of the serial link, as code-page-1250 bytes.
#pragma once

#include <string_view>

#include "platform/cp1250.h"

namespace kovrin::msg {

inline constexpr std::string_view kQueueFull = CP1250("Fronta je zaplněna.");

inline constexpr std::string_view kCannotSelectPort = CP1250("Nelze vybrat port.");
inline constexpr std::string_view kCannotAllocBuffers = CP1250("Nelze alokovat buffery.");
inline constexpr std::string_view kCannotGetSettings = CP1250("Nelze ziskat nastaveni.");
inline constexpr std::string_view kCannotSetParams = CP1250("Nelze nastavit parametry.");
inline constexpr std::string_view kCannotSetTimeouts = CP1250("Nelze nastavit timeouty.");
inline constexpr std::string_view kCannotSetMask = CP1250("Nelze nastavit masku událostí.");
inline constexpr std::string_view kChannelOutOfRange = CP1250("Číslo kanálu mimo rozsah.");
inline constexpr std::string_view kChannelAlreadyOpen = CP1250("Kanál už je otevřen.");
inline constexpr std::string_view kChannelNotOpen = CP1250("Kanál není otevřen.");
inline constexpr std::string_view kOdesliBadParam = CP1250("Tucom.odesli: Chybný parametr.");
inline constexpr std::string_view kPrijmiBadParam = CP1250("Tucom.prijmi: Chybný parametr.");

// Line-error texts, held in the port object's lastError slot until the worker logs them.
// They are static storage, so the slot can hold a plain pointer.
inline constexpr std::string_view kRxOverrun = CP1250("Zahlcení přijímače");
inline constexpr std::string_view kFrameError = CP1250("Chyba rámce");
inline constexpr std::string_view kParityError = CP1250("Chybná parita");
inline constexpr std::string_view kUnknownError = CP1250("Neurčená chyba");
inline constexpr std::string_view kCannotSend = CP1250("Nelze vysílat.");
inline constexpr std::string_view kSendError = CP1250("Chyba při odesílání.");
inline constexpr std::string_view kInvalidHandle = CP1250("Invalid COM handle");

}  // namespace kovrin::msg
