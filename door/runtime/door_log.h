// The door's own log, for the sysop to read after the fact where the BBS shows nothing of the
// door (a BBS that runs it on a pty sends its standard error to the caller): one line per
// start-up failure, per call start and end, per refused save, per failed transfer and per run of
// the service checker. It never holds what a caller typed: a line names records and reasons, not
// listing texts.
#pragma once

#include <string>
#include <string_view>

namespace bk {

enum class LogKind {
  kStart,           // a call has started
  kEnd,             // the call has ended, and how
  kStartupFailure,  // the door could not start the call
  kError,           // a run-time failure that ends the door (a data file)
  kRefusedSave,     // an add, edit or deletion that wrote nothing
  kTransferFailed,  // a transfer program that failed, or an upload that never arrived
  kSettings,        // a problem with BoardKeep.ini: a bad line, a file that cannot be read
  kStore,           // the listings' services store could not be read or written (the door goes on)
  kCheck,           // a run of the service checker, and what it found
  kVisit,           // a caller's visit to a listed board: who, where, how long, how it ended
};

// The log's file in the working folder when BOARDKEEP_LOG names none.
constexpr const char* kDefaultLogName = "BoardKeep.log";
// The value of BOARDKEEP_LOG that sends the lines to the system log.
constexpr const char* kSystemLogTarget = "syslog";
// The most text a line holds; what lies beyond is cut.
constexpr size_t kMostLogText = 1000;

// The log's target for the value of BOARDKEEP_LOG: the value, or BoardKeep.log when it is empty.
std::string DoorLogTarget(std::string_view variable);

// The word that tells the kind of a line.
std::string_view LogKindWord(LogKind kind);
// `text` made safe for one line of the log: valid UTF-8 stays as it is, other text is read as
// code page 437 and written as UTF-8; control bytes (C0, DEL, C1) become '?'. At most
// kMostLogText bytes of `text` are taken.
std::string CleanLogText(std::string_view text);
// What a line says after its stamp and process id: "node N" ("node -" when the node is not
// known, 0), the kind word and the cleaned text.
std::string LogLineBody(int node, LogKind kind, std::string_view text);
// A whole line of the log file: the stamp, "pid P", the body and a line end.
std::string FormatLogLine(std::string_view stamp, int pid, int node, LogKind kind,
                          std::string_view text);

// Writes one line to the log that Env.log_target names: "syslog" the system log, any other
// name a file reached from the working folder, "" no log at all. A log that cannot be written
// is passed over: the door goes on.
void DoorLog(LogKind kind, std::string_view text);

// The start line of the call as start-up has filled it: the caller's name (from the drop file or
// the local logon), the line and its speed, and the level.
void LogCallStart();
// How the call is ending, for the end line, where the door decides it itself (quit, time up,
// idle, the sysop's F9). The first note stands.
void NoteCallEnding(std::string_view how);
// The end line, once, when a start line was written; runs in the shutdown. How it ended: the
// error code of an ending with one, else a hang-up signal, else the note, else a lost carrier;
// the minutes the call spent in the door follow.
void LogCallEnd();

}  // namespace bk
