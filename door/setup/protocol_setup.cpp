// The editor of the external programs: the four transfer protocols and the archiver.
#include "door/setup/protocol_setup.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "door/base/text.h"
#include "door/data/color_scheme.h"
#include "door/data/protocol_table.h"
#include "door/runtime/environment.h"
#include "door/runtime/output.h"
#include "door/runtime/prompts.h"
#include "door/screens/color_roles.h"
#include "door/screens/plain_menu.h"
#include "door/screens/screens.h"

namespace bk {

namespace {

// Runs a menu that redraws after each key and opens one editor per entry until Q. An editor lists
// its fields as pointers into the global Protocols table and hands them to the art or the plain
// runner, which passes each one to EditField. Edits therefore land in the live table at once, and
// the editor writes the table to the working folder when its last field is done.
constexpr std::string_view kProtocolSetupKeys = "ABCDEQ?Z";
constexpr int kFieldLength = 40;
static_assert(kFieldLength <= kMaxText);

constexpr PlainMenuItem kPlainItems[] = {
    {'A', "XModem"}, {'B', "YModem"},    {'C', "YModem-G"},           {'D', "ZModem"},
    {'E', "PKZip"},  {'?', "This Menu"}, {'Q', "Quit to Sysop Menu"},
};

// The editor keys A to E: the protocol entry (1 to 4) or 0 for the archiver.
struct EditorKey {
  char key;
  const char* echo;
  int entry;
};

constexpr EditorKey kEditorKeys[] = {
    {'A', "XModem", 1}, {'B', "YModem", 2}, {'C', "YModem-G", 3},
    {'D', "ZModem", 4}, {'E', "PKZip", 0},
};

// One field of an editor: its label (followed on screen by the current value) and, for the art
// look, the row of that text; the entry is read on the row below it.
struct EditorField {
  std::string label;
  // Points at the live string in Protocols, not at a copy.
  std::string* value;
  int art_row;
};

// The column that centres a text on column 38; never left of the screen for a long kept value.
int CenteredColumn(const std::string& text) {
  // An 22-character text starts at column 38 - 11 = 27; from 76 characters on the sum falls to 0
  // or less and column 1 is used.
  return std::max(1, 38 - static_cast<int>(text.size()) / 2);
}

// Works in two passes: all labels with their current values first, then the entries, so the sysop
// sees the whole set before typing the first one. Each entry starts at column 38 whatever the
// length of the text above it.
void RunArtEditor(const EditorField* fields, size_t count) {
  SetBlackOnGray();
  for (size_t i = 0; i < count; ++i) {
    const std::string text = fields[i].label + *fields[i].value;
    GotoXY(CenteredColumn(text), fields[i].art_row);
    DoorWrite(text);
  }
  SetWhiteOnGray();
  for (size_t i = 0; i < count; ++i) {
    GotoXY(38, fields[i].art_row + 1);
    EditField(*fields[i].value);
  }
}

void RunPlainEditor(const EditorField* fields, size_t count) {
  ClearScreen();
  DoorNewLine();
  DoorNewLine();
  DoorNewLine();
  for (size_t i = 0; i < count; ++i) {
    UsePromptLetterColor();
    const std::string text = fields[i].label + *fields[i].value;
    RepeatChar(' ', 38 - static_cast<int>(text.size()) / 2);
    DoorWriteLn(text);
    RepeatChar(' ', 30);
    SetWhite();
    DoorWrite("\xAF  ");
    UseUserInputColor();
    EditField(*fields[i].value);
    // Sets the path, which comes first in both editors, apart from the command lines.
    if (i == 0) DoorNewLine();
  }
}

void DrawProtocolMenu() {
  ClearScreen();
  if (ExtendedAnsiActive()) {
    ProtocolSetupScreen();
    // Leaves the cursor and colour ready for the key and its echo, as WritePlainWhichPrompt does
    // in the plain look.
    GotoXY(36, 14);
    SetWhiteOnGray();
    return;
  }
  DoorNewLine();
  DoorNewLine();
  DrawPlainMenuBox(kPlainItems);
  WritePlainWhichPrompt();
}

}  // namespace

void ProtocolSetup() {
  for (;;) {
    DrawProtocolMenu();
    char key = GetChoice(kProtocolSetupKeys);
    if (key == 'Q') {
      EchoChoice("Quit");
      return;
    }
    if (key == '?') EchoChoice("Show Menu");
    // '?' matches no row here, so it just goes round the loop and the menu is drawn again.
    for (const EditorKey& editor : kEditorKeys) {
      if (editor.key != key) continue;
      EchoChoice(editor.echo);
      if (editor.entry == 0) {
        EditArchiver();
      } else {
        EditProtocol(editor.entry);
      }
    }
  }
}

void EditProtocol(int entry) {
  // Entries count from 1 and the array from 0, so entry 4 is index 3. There is no range check
  // here: the caller must pass 1 to 4.
  ProtocolEntry& protocol = Protocols.Protocol[entry - 1];
  if (ExtendedAnsiActive()) {
    ProtocolEditScreen();
    const EditorField fields[] = {
        {entry == 1 ? "Current Path/Exe is  - " : "Current Path/Exe is - ", &protocol.Path, 4},
        {"Current Send Cmd Line is - ", &protocol.SendCommand, 11},
        {"Cur Rcv Cmd Line is - ", &protocol.ReceiveCommand, 18},
    };
    RunArtEditor(fields, std::size(fields));
  } else {
    // RunPlainEditor prints the fields in sequence and ignores art_row, hence the zeros.
    const EditorField fields[] = {
        {"Current Path/Exe is  - ", &protocol.Path, 0},
        {"Current Send Cmd Line is - ", &protocol.SendCommand, 0},
        {"Current Receive Cmd Line is - ", &protocol.ReceiveCommand, 0},
    };
    RunPlainEditor(fields, std::size(fields));
  }
  // Written even when every field was kept, since nothing tracks changes.
  SaveProtocolTable(Env.working_folder);
}

void EditArchiver() {
  if (ExtendedAnsiActive()) {
    ArchiverEditScreen();
    const EditorField fields[] = {
        {"Current Path/Exe is - ", &Protocols.ArchiverPath, 6},
        {"Current Cmd Line is - ", &Protocols.ArchiverCommand, 14},
    };
    RunArtEditor(fields, std::size(fields));
  } else {
    const EditorField fields[] = {
        {"Current Path/Exe is  - ", &Protocols.ArchiverPath, 0},
        {"Current Cmd Line is - ", &Protocols.ArchiverCommand, 0},
    };
    RunPlainEditor(fields, std::size(fields));
  }
  SaveProtocolTable(Env.working_folder);
}

void EditField(std::string& field) {
  // Reads into a separate string so that the old value survives an empty entry; a field can't be
  // emptied this way.
  std::string entry;
  ReadLine(entry, kFieldLength);
  if (!entry.empty()) field = entry;
}

}  // namespace bk
