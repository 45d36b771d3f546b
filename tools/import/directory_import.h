// boardkeep-import: seeds BrdKeep.Dat and its services from the BBS directory files sysops
// already have (bbslist.csv, syncterm.lst, sbbslist.json). Each file is read and every board
// decided first (added, updated, skipped or refused, and why); the listing file lock is then
// taken once to write, and what was decided is checked again under it.
#pragma once

#include <string>
#include <vector>

#include "door/data/listing_record.h"
#include "door/data/listing_services.h"
#include "tools/directory/board_directory.h"

namespace bk {

// The InfoBy of every listing this importer adds. A listing with any other InfoBy was entered
// here (by a caller, the sysop, listimport or the door's built-in list) and is never changed.
constexpr const char* kImportedInfoBy = "Imported";
// Record numbers are signed 16-bit: the list holds no more.
constexpr int kMostListings = 32767;
// The largest directory file read; a larger one is no directory.
constexpr size_t kMostDirectoryBytes = 64 * 1024 * 1024;

// The listing a board becomes, texts in code page 437 cut to the fields' capacities (the
// networks joined with ", ", the baud range when the board gives both ends); every character
// without a CP437 form is named in *unmapped once ("U+20AC").
ListingRecord ListingFromBoard(const DirectoryBoard& board, std::vector<std::string>* unmapped);

// The services of a board: its first telnet, SSH and rlogin service, its web address (one
// without a scheme is taken as http://) and e-mail. What is left out, and why, goes to *notes.
ListingServices ServicesFromBoard(const DirectoryBoard& board, std::vector<std::string>* notes);

// `into` with every field the board gives (non-empty in `from`) taken from `from`: what an
// update of an imported listing changes. The record number, Status and InfoBy stay.
ListingRecord MergedListing(const ListingRecord& into, const ListingRecord& from);
ListingServices MergedServices(const ListingServices& into, const ListingServices& from);

// What the import of one file did.
struct ImportSummary {
  int added = 0, updated = 0, skipped = 0, refused = 0;
  std::vector<std::string> lines;  // the reasons and notes, one a line, in the file's order
  bool read = true;                // false: the file could not be read or is no directory
};

// Imports one file into the listing database of the working folder (created with the built-in
// listings when it is missing). A board whose telephone number another listing has is refused,
// unless the listing the board was matched with is the one that has it.
ImportSummary ImportDirectoryFile(const std::string& path);

// The whole run over the command line; returns the exit code: 0, or 1 when the command line is
// wrong or a file could not be read at all.
int RunImport(const std::vector<std::string>& args);

}  // namespace bk
