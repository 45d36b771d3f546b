// The door's settings past its original data files (the listings' Internet rows, the checker of
// which boards are up, visits to boards), kept in BoardKeep.ini in the working folder: one file
// shared by all nodes, made with its defaults on the first start, editable by hand and from the
// setup menu. An unknown key or a bad value is reported once on the door's log and the default
// is used.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace bk {

// Every setting; the member initialisers are the defaults.
struct DoorSettings {
  // [internet]
  bool internet_rows = true;  // the listings' Internet rows in the form, card and search
  // [check]
  int check_parallel = 32;  // boards the checker contacts at once
  int check_timeout = 10;   // seconds the checker waits for a board
  bool check_allow_private = false;
  int check_hide_down_days = 30;  // 0 shows every listing
  // [visit]
  bool visit_enabled = false;
  bool visit_only_up = false;  // only boards the checker last found up
  // A new install lets no caller out before the sysop turns visits on at all; once on, which
  // levels may visit is the sysop's own scale (every BBS numbers its levels its own way).
  int visit_min_level = 0;
  bool visit_allow_private = false;

  bool operator==(const DoorSettings&) const = default;
};

constexpr const char* kSettingsFileName = "BoardKeep.ini";
// A longer file is not read: the defaults are used.
constexpr size_t kMostSettingsBytes = 64 * 1024;

// One key of the file: where it stands, the member it sets (a switch or a number with its
// range) and the comment written above it.
struct SettingField {
  const char* section;
  const char* key;
  bool DoorSettings::*flag;   // nullptr for a number
  int DoorSettings::*number;  // nullptr for a switch
  int low, high;
  const char* comment;
};

// Every key in the order the file holds them.
std::span<const SettingField> SettingFields();

// The settings in `text`: sections and keys without regard to case, ';' and '#' comments (whole
// lines, or after a value), blanks around '='; switches take on/off, yes/no, true/false, 1/0.
// An unknown section or key, a line that is neither, a bad value: one problem text each, and the
// default stays. Problems may be nullptr.
DoorSettings ParseSettings(std::string_view text, std::vector<std::string>* problems);
// The whole file for `settings`: every key with a comment line saying what it does.
std::string SettingsText(const DoorSettings& settings);

// Reads BoardKeep.ini in `folder`; a missing file is made with the defaults (through a temporary
// file placed in one step, so two nodes starting at once never leave half a file). A file that
// cannot be made or read, is not a regular file or is over kMostSettingsBytes gives the
// defaults and one problem.
DoorSettings LoadSettings(const std::string& folder, std::vector<std::string>* problems);
// Rewrites BoardKeep.ini in `folder` from `settings`, through a temporary file renamed over it.
FileStatus SaveSettings(const std::string& folder, const DoorSettings& settings);

// The run's settings, read once at start-up.
const DoorSettings& Settings();
// LoadSettings from `folder`, each problem written once on the door's log.
void LoadDoorSettings(const std::string& folder);
// SaveSettings into `folder`; on success the run's settings become `settings`, on
// failure one log line. True when saved.
bool SaveDoorSettings(const std::string& folder, const DoorSettings& settings);
// The run's settings become `settings`, with no file read or written (tests).
void UseDoorSettings(const DoorSettings& settings);

}  // namespace bk
