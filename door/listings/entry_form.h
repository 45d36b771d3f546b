// The listing entry form: every field of a listing by letter, then the save question. Also the
// prompt pieces the add and the edit share with it.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "door/data/listing_record.h"

namespace bk {

// Where the form's writes go. An edit writes the listing in place; an add claims a slot under
// the file lock first (add_listing.cpp). before_upload runs ahead of UploadAd, which writes
// the listing at its RecordNumber, and says whether it may (false skips the upload);
// after_upload runs right after it; save answers "Save Listing" with Y, discard with N. An empty
// function does nothing.
struct FormStore {
  std::function<bool()> before_upload;
  std::function<void()> after_upload;
  std::function<void()> save;
  std::function<void()> discard;
};

// The form over `listing`, one line a field.
void ShowEntryForm(const ListingRecord& listing);
// The form loop over CurrentListing, a listing already in the file: Y to "Save Listing" writes
// it in place.
void EditListingForm();
// The form loop over `listing` with the writes of `store`; true when the caller saved. An ad
// uploaded from the form is named in `listing` itself, which UploadAd writes at its RecordNumber.
bool EditListingForm(ListingRecord& listing, const FormStore& store);

// Erases ADS\ + ad_file when it is a plain file name naming a file there; anything else (no ad,
// a path, a missing file, a directory) erases nothing.
void EraseAdFile(const std::string& ad_file);

// The ad upload of `listing` with the store's hooks around it.
void RunAdUpload(ListingRecord& listing, const FormStore& store);

// The compositions of the shown texts from their parts.
std::string ComposePhoneText(const ListingRecord& listing);
std::string ComposeBaudText(const ListingRecord& listing);
std::string ComposeSoftwareText(const ListingRecord& listing);

// A prompt drawn in pieces, each in a colour role.
enum class Ink { kField, kWhite, kInput, kLetter };
struct InkText {
  Ink ink;
  std::string_view text;
};
void WritePieces(std::initializer_list<InkText> pieces);
// The pieces, then ": " in white.
void WriteLabel(std::initializer_list<InkText> pieces);
// "[" "Y" "/" "N" "] " ": " in white and the field colour, then the input colour.
void WriteYesNoTail();
// The most a listing's text field takes from a prompt: its capacity in the record.
constexpr int kListingTextMax = static_cast<int>(listing_layout::kText60);
// Label in the field colour, ": " in white, then a line of at most max printable bytes typed in
// the input colour into `field` (an empty entry empties it).
void AskText(std::string_view label, std::string& field, int max);
// The number of nodes: three characters at most (digits, a minus sign first), asked again until
// the number lies in 1..32000, so 1..999 is what a caller can enter.
int16_t AskNodes(std::string_view label);
// A baud rate typed after its label, read by the door's number prompt (digits only, up to 255
// of them, leading zeros kept out of the way of the number); 0 when nothing was typed.
int32_t ReadBaud();
bool BaudInRange(int32_t baud);
// The pay question: Y asks the fee text (PayRequired 1), N leaves it (PayRequired 0).
void AskPay(ListingRecord& listing, std::string_view pay_label, std::string_view fee_label);

}  // namespace bk
