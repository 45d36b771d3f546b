// The setup's screen for BoardKeep.ini: every setting with its value, each changed by its key
// and saved at once.
#pragma once

namespace bk {

// Runs the settings menu until Q: switches flip on their key, numbers are asked with their range.
void InternetSettings();

}  // namespace bk
