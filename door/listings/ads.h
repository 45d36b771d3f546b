// Ads: a listing's file in ADS\, downloaded from the Continue prompt and uploaded by the add and
// the entry form.
#pragma once

#include <string_view>

namespace bk {

void DownloadAd();
void UploadAd();
void SendAdFile();
void ReceiveAdFile();
// One to eight of A-Z a-z 0-9 _ -, starting with a letter or digit, optionally a point and one to
// three more: no drive, no directory, no blank, no leading "-".
bool IsPlainFileName(std::string_view name);

}  // namespace bk
