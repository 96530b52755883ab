// Texts of the loader engine, as code-page-1250 bytes.  Log lines are built from these
// pieces; failures carry them as their message.
#pragma once

#include <string_view>

#include "platform/cp1250.h"
#include "platform/messages.h"  // kNotSuspended and the other platform texts
#include "protocol/messages.h"  // kBadLine

namespace kovrin::msg {

// Run cycle.
inline constexpr std::string_view kStart = CP1250("- Start: ");
// Starts with a space because RunJob appends it straight after the start time; the port settings
// and kStartEnd follow on the same log line.
inline constexpr std::string_view kStartCom = CP1250(" COM: ");
inline constexpr std::string_view kStartEnd = CP1250(" -");
inline constexpr std::string_view kBaud = CP1250("Bd,");
inline constexpr std::string_view kMs = CP1250("ms,");
inline constexpr std::string_view kCtsFlow = CP1250("CTSflow");
inline constexpr std::string_view kRtsOut = CP1250("RTSout");
// Logged only for a file job that did not fail, with totalLines_ as the number; a command job goes
// straight to kDone.
inline constexpr std::string_view kProcessed = CP1250("Zpracováno ");
inline constexpr std::string_view kProcessedLines = CP1250(" řádek");
inline constexpr std::string_view kDone = CP1250("=== Dokončeno: ");
// Takes the place of kDone when failure_ is not empty; the failure text goes out just before it as
// a line of its own.
inline constexpr std::string_view kAborted = CP1250("=== Přerušeno: ");
inline constexpr std::string_view kEndMark = CP1250(" ===");
// Stands in for the what() text of std::bad_alloc, which CurrentFailureText catches ahead of
// std::exception.
inline constexpr std::string_view kOutOfMemory = CP1250("Nedostatek paměti");
// Becomes the failure of an otherwise good job when dovysli returns false after its wait of up to
// kJobDrain; if a stop was requested, kStopped is used instead.
inline constexpr std::string_view kUnsent = CP1250("Požadavky zůstaly neodeslány");

// Each file's facts, after its job's start line (or where a "#" line includes it):
// "Čte se soubor: NAME (1234 B, SHA-256 <64 hex digits>)" and
// "Data: 4096 B, adresy 000000-0007FF, 010000-0107FF".
inline constexpr std::string_view kReadingFile = CP1250("Čte se soubor: ");
inline constexpr std::string_view kFileSize = CP1250(" (");
inline constexpr std::string_view kFileDigest = CP1250(" B, SHA-256 ");
inline constexpr std::string_view kFileFactsEnd = CP1250(")");
inline constexpr std::string_view kDataLine = CP1250("Data: ");
inline constexpr std::string_view kDataRanges = CP1250(" B, adresy ");
inline constexpr std::string_view kMoreRanges = CP1250(" a další rozsahy: ");

// Line interpreter.
inline constexpr std::string_view kNegativeReply = CP1250("Negativní odpověď");
inline constexpr std::string_view kWrongReply = CP1250("Nesprávná odpověď: ");
inline constexpr std::string_view kWrongS8Reply = CP1250("Nesprávná odezva: ");
inline constexpr std::string_view kStopped = CP1250("Zastaven.");
inline constexpr std::string_view kFile = CP1250("Soubor:");
inline constexpr std::string_view kFileLine = CP1250(" řádek:");
inline constexpr std::string_view kFileMessage = CP1250(" :");
// A raw binary entry (filekind.h) without a load address, or with one that is none.
inline constexpr std::string_view kBinaryNeedsAddress =
    CP1250("Binární soubor bez adresy, zadejte ji: soubor.bin@0x010000");
inline constexpr std::string_view kBadLoadAddress = CP1250("Neplatná adresa za @: ");
inline constexpr std::string_view kTooDeep = CP1250("Příliš hluboké vnoření souborů");
inline constexpr std::string_view kSendingCommand = CP1250("Odesílá se příkaz: ");
inline constexpr std::string_view kRepeatingCommand = CP1250("Opakuje se příkaz: ");
inline constexpr std::string_view kReply = CP1250("Odpověď: ");
inline constexpr std::string_view kOk = CP1250("ok");

// Attempt loop.
inline constexpr std::string_view kNoise = CP1250("Šum na lince (");
inline constexpr std::string_view kNoiseEnd = CP1250("zn.)");
inline constexpr std::string_view kUnrecognised = CP1250("Nerozpoznaná odezva");
inline constexpr std::string_view kNoReply = CP1250("Bez odezvy");
inline constexpr std::string_view kStationSilent = CP1250("Stanice neodpovídá");
inline constexpr std::string_view kWrongTelegram = CP1250("Nesprávný telegram: FC:0x");
// A reply came that nothing was owed: how many replies answered what is not certain.
inline constexpr std::string_view kCountUnsure =
    CP1250("Počet odezev nejistý: přišla odezva, na kterou se nečekalo");
inline constexpr std::string_view kLateReplyDiscarded = CP1250("Opožděná odezva zahozena: ");
inline constexpr std::string_view kFunctionCode = CP1250("FC:0x");

// A port that failed during a job and is waited for (ThDo::SetPortWait): "Port vypadl:
// NAME 02.01.2027 05:00:53, čeká se nejvýše 30 s", then "Port je zpět: NAME 02.01.2027
// 05:00:55", or the job's failure "Port se nevrátil: NAME".
inline constexpr std::string_view kPortLost = CP1250("Port vypadl: ");
inline constexpr std::string_view kPortWaiting = CP1250(", čeká se nejvýše ");
inline constexpr std::string_view kPortSeconds = CP1250(" s");
inline constexpr std::string_view kPortBack = CP1250("Port je zpět: ");
inline constexpr std::string_view kPortNotBack = CP1250("Port se nevrátil: ");

// Blocks.
inline constexpr std::string_view kSendingSBlock = CP1250("Odesílá se s-blok 0x");
// The first address follows as six hex digits, 001280 for 0x1280; Attempts gets the same digits
// for its repeat lines.
inline constexpr std::string_view kSendingNBlock = CP1250("Odesílá se n-blok 0x");
inline constexpr std::string_view kRepeatingSBlock = CP1250("Opakuje se s-blok 0x");
inline constexpr std::string_view kRepeatingNBlock = CP1250("Opakuje se n-blok 0x");
// Logged before the reply is judged, so a refused one also shows in the run log.
inline constexpr std::string_view kBlockReply = CP1250("Odezva: ");
// Thrown unless the reply has 7 to 9 characters and a "*"; "*12345" has six and fails. The throw
// skips the reset in FlushWindow, so the window stays pending.
inline constexpr std::string_view kWrongBlockReply = CP1250("Nesprávná odpověď");

// Read-back.
inline constexpr std::string_view kReadBackStart = CP1250("Ověřuje se zpětným čtením: ");
inline constexpr std::string_view kReadBackMatch = CP1250("Zpětné čtení souhlasí: ");
inline constexpr std::string_view kReadBackBytes = CP1250(" B");
inline constexpr std::string_view kReadBackDiffers = CP1250("Zpětné čtení nesouhlasí: adresa 0x");
inline constexpr std::string_view kReadBackWritten = CP1250(", zapsáno 0x");
inline constexpr std::string_view kReadBackRead = CP1250(", přečteno ");
inline constexpr std::string_view kReadBackNeverWritten = CP1250("--");
inline constexpr std::string_view kReadBackMalformed =
    CP1250("Nesprávná odpověď na zpětné čtení: ");

// The run log's lines that went to its scratch file cannot be read back (protokol.h).
inline constexpr std::string_view kLogScratchUnreadable =
    CP1250("Protokol nelze přečíst z dočasného souboru");

}  // namespace kovrin::msg
