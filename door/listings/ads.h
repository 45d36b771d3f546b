// Ads: a listing's file in ADS\, downloaded from the Continue prompt and uploaded by the add and
// the entry form.
#pragma once

#include <string_view>

#include "door/data/listing_record.h"
#include "door/listings/list_download.h"

namespace bk {

void DownloadAd();
// The ad upload for listing `l`, a listing in the file (its record is written once the ad's
// name is accepted); a caller who quits the protocol menu leaves `l` without an ad.
void UploadAd(ListingRecord& l);
// The transfers with the protocol program the caller picked.
void SendAdFile(const ProtocolPick& pick);
void ReceiveAdFile(ListingRecord& l, const ProtocolPick& pick);
// One to eight of A-Z a-z 0-9 _ -, starting with a letter or digit, optionally a point and one to
// three more: no drive, no directory, no blank, no leading "-".
bool IsPlainFileName(std::string_view name);

}  // namespace bk
