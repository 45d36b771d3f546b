// The door's log: lines formatted here, written through the platform's log sink.
#include "door/runtime/door_log.h"

#include <array>

#include "door/base/ending.h"
#include "door/base/text.h"
#include "door/runtime/call_state.h"
#include "door/runtime/environment.h"
#include "door/runtime/input.h"
#include "door/runtime/runtime_state.h"
#include "door/runtime/serial_port.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/hangup_signals.h"
#include "platform/log_sink.h"

namespace bk {
namespace {

struct KindWord {
  LogKind kind;
  const char* word;
  bool error;  // the system log's error level, else its notice level
};

// The size is written out, so a new LogKind needs both a row here and a larger count.
constexpr std::array<KindWord, 10> kKindWords = {{
    {LogKind::kStart, "START", false},
    {LogKind::kEnd, "END", false},
    {LogKind::kStartupFailure, "STARTUP", true},
    {LogKind::kError, "ERROR", true},
    {LogKind::kRefusedSave, "REFUSED", false},
    {LogKind::kTransferFailed, "TRANSFER", false},
    {LogKind::kSettings, "SETTINGS", false},
    {LogKind::kStore, "STORE", true},
    {LogKind::kCheck, "CHECK", false},
    {LogKind::kVisit, "VISIT", false},
}};

// Searches the table by kind, so the order of rows matters only for the first: a kind without a
// row is logged as START at notice level.
const KindWord& WordOf(LogKind kind) {
  for (const KindWord& entry : kKindWords) {
    if (entry.kind == kind) return entry;
  }
  return kKindWords[0];
}

// References into the run's RuntimeState, so a new session brings fresh values. LogCallStart sets
// the flag and LogCallEnd clears it.
bool& call_started = Runtime.call_started;
std::string& noted_ending = Runtime.noted_ending;

void AppendCleanCodePoint(std::string& out, char32_t u) {
  if (u < 0x20 || (u >= 0x7F && u < 0xA0)) {
    out.push_back('?');
  } else {
    AppendUtf8(out, u);
  }
}

// The caller's line as the call runs on it.
std::string LineShown() {
  // The same precedence as OpenCallerLine: a line from the environment wins over the drop file's
  // line, and the COM port comes last.
  if (!RemoteMode()) return "the local console";
  if (!Env.named_line.empty()) return Env.named_line;
  if (!Call.LineName.empty()) return Call.LineName;
  return "COM" + IntToText(Call.ComPort);
}

}  // namespace

std::string DoorLogTarget(std::string_view variable) {
  return variable.empty() ? std::string(kDefaultLogName) : std::string(variable);
}

std::string_view LogKindWord(LogKind kind) { return WordOf(kind).word; }

std::string CleanLogText(std::string_view text) {
  // The limit counts bytes read, not written: one code page 437 byte can become three in UTF-8, so
  // the result may be longer.
  text = text.substr(0, kMostLogText);
  std::string out;
  std::u32string decoded;
  if (DecodeUtf8(text, decoded)) {
    for (char32_t u : decoded) AppendCleanCodePoint(out, u);
    return out;
  }
  for (char c : text) {
    // Byte 7 stays U+0007 and so becomes '?', where the code page would give a bullet; byte 0x82
    // becomes "é".
    const uint8_t b = static_cast<uint8_t>(c);
    // Code page 437 shows glyphs for its control bytes; in the log they stay controls.
    AppendCleanCodePoint(out, b < 0x20 || b == 0x7F ? char32_t{b} : Cp437ToUnicode(b));
  }
  return out;
}

// Node 3 with kVisit and "x" gives "node 3 VISIT x"; node 0 gives "node - VISIT x".
std::string LogLineBody(int node, LogKind kind, std::string_view text) {
  std::string body = node > 0 ? "node " + IntToText(node) : std::string("node -");
  body += ' ';
  body += LogKindWord(kind);
  body += ' ';
  body += CleanLogText(text);
  return body;
}

std::string FormatLogLine(std::string_view stamp, int pid, int node, LogKind kind,
                          std::string_view text) {
  std::string line(stamp);
  line += " pid " + IntToText(pid) + " " + LogLineBody(node, kind, text) + "\n";
  return line;
}

void DoorLog(LogKind kind, std::string_view text) {
  if (Env.log_target.empty()) return;
  if (Env.log_target == kSystemLogTarget) {
    // Only the body goes out here; the stamp and process id are added for the file alone.
    SystemLogLine(LogLineBody(Call.Node, kind, text), WordOf(kind).error);
    return;
  }
  const std::string path = PathInFolder(Env.working_folder, Env.log_target);
  AppendLogLine(path, FormatLogLine(LocalTimestamp(), ProcessId(), Call.Node, kind, text));
}

void LogCallStart() {
  std::string text = Call.UserName + " on " + LineShown();
  if (RemoteMode()) text += " at " + IntToText(Call.BaudRate) + " bps";
  text += ", level " + IntToText(Call.SecurityLevel);
  DoorLog(LogKind::kStart, text);
  // Until this is set, LogCallEnd writes nothing, so a start-up failure leaves a STARTUP line
  // without an END line.
  call_started = true;
}

void NoteCallEnding(std::string_view how) {
  if (noted_ending.empty()) noted_ending = how;
}

void LogCallEnd() {
  if (!call_started) return;
  // Cleared before the line is written, so another pass through the shutdown adds no second END
  // line.
  call_started = false;
  std::string how;
  // The first cause that applies wins. The carrier is asked last, so a caller who quits and then
  // drops the line is still logged with the noted ending.
  if (const int code = EndingCode(); code != 0) {
    how = "error code " + IntToText(code);
  } else if (HangupSignalled()) {
    how = "hang-up signal";
  } else if (!noted_ending.empty()) {
    how = noted_ending;
  } else if (RemoteMode() && !CarrierPresent()) {
    how = "carrier lost";
  } else {
    how = "ended";
  }
  DoorLog(LogKind::kEnd, how + " after " + IntToText(MinutesOn()) + " minutes");
}

}  // namespace bk
