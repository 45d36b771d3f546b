// PLACEHOLDER until the ads are built.
#include "door/listings/ads.h"

namespace bk {

void DownloadAd() {}
void UploadAd() {}
void SendAdFile() {}
void ReceiveAdFile() {}
bool IsPlainFileName(std::string_view) { return false; }

}  // namespace bk
