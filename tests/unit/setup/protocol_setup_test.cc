// The protocol set-up: its menu in both looks, the four protocol editors and the archiver editor,
// 40-character entries, empty entries that keep, and Protos.Dat after each editor.
#include "door/setup/protocol_setup.h"

#include <string>
#include <tuple>

#include "door/data/protocol_table.h"
#include "door/runtime/environment.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/output.h"
#include "tests/unit/case_name.h"
#include "tests/unit/record_bytes.h"
#include "tests/unit/setup/setup_menu_fixture.h"

namespace bk {
namespace {

using namespace protocol_layout;

// Light grey on black comes before CR LF, so searching for a word plus this string matches only
// where the word ends its line.
const std::string kLineEnd = "\x1b[0;37;40m\r\n";

// Entries count from 1 here and in EditProtocol, while Protocols.Protocol counts from 0. Entry 4
// starts 3 * kEntrySize after kProtocol and is Protocol[3] in memory.
size_t EntryField(int entry, size_t field) { return kProtocol + (entry - 1) * kEntrySize + field; }

class ProtocolSetupTest : public SetupTest {};

TEST_F(ProtocolSetupTest, PlainMenuRedrawsOnZWithoutAnEcho) {
  std::string sent = Run(ProtocolSetup, "Z?Q");
  // The menu is drawn on entry, again for Z and again for ?, which makes three.
  EXPECT_EQ(3u, Count(sent, "Quit to Sysop Menu"));
  // The ? key is echoed as a phrase that ends its line before the menu returns.
  EXPECT_NE(std::string::npos, sent.find("Show Menu" + kLineEnd));
  // Z draws the menu again at once: its prompt is followed by the next clear.
  EXPECT_EQ(1u, Count(sent, ": " + AnsiColorText(9) + AnsiColorText(15) + "\x1b[2J"));
  EXPECT_EQ(std::string(21, ' ') + '\xC9' + std::string(35, '\xCD') + '\xBB', Row(3));
  const char* items[] = {
      "<A> -  XModem", "<B> -  YModem",    "<C> -  YModem-G",          "<D> -  ZModem",
      "<E> -  PKZip",  "<?> -  This Menu", "<Q> -  Quit to Sysop Menu"};
  for (int i = 0; i < 7; ++i) {
    std::string item = items[i];
    // Padding to 29 plus the 6 blanks after the left border gives 35, the number of bars in the
    // top and bottom edges.
    item.resize(29, ' ');
    // The seven items fill rows 4 to 10, so the lower edge comes on row 11.
    EXPECT_EQ(std::string(21, ' ') + "\xBA      " + item + "\xBA", Row(4 + i));
  }
  EXPECT_EQ(std::string(21, ' ') + '\xC8' + std::string(35, '\xCD') + '\xBC', Row(11));
  EXPECT_EQ(std::string(30, ' ') + "Which : Quit", Row(13));
}

TEST_F(ProtocolSetupTest, ArtMenuTakesTheKeyAtTheMarker) {
  UseArtLook(true);
  Run(ProtocolSetup, "Q");
  EXPECT_NE(std::string::npos, LocalScreen.RowText(6).find("XModem"));
  EXPECT_NE(std::string::npos, LocalScreen.RowText(12).find("Quit to Sysop Menu"));
  EXPECT_EQ("Quit", RowPart(14, 36, 4));
  // 0x7F is bright white (15) on light grey (7).
  EXPECT_EQ(0x7F, LocalScreen.At(36, 14).attr);
}

// One run through the menu: the first key picks the editor, each \r ends one entry and the last Q
// leaves the menu.
struct EditorCase {
  const char* keys;
  const char* echo;
  // Where the typed values land, in the order typed.
  size_t offsets[3];
  // A null value ends the list. The archiver has two fields, so its third offset of 0 is never
  // used.
  const char* values[3];
};
const EditorCase kEditorCases[] = {
    {"A/opt/xm\rsx -k\rrx -k\rQ",
     "XModem",
     {EntryField(1, kEntryPath), EntryField(1, kEntrySend), EntryField(1, kEntryReceive)},
     {"/opt/xm", "sx -k", "rx -k"}},
    {"B/opt/ym\rsb\rrb\rQ",
     "YModem",
     {EntryField(2, kEntryPath), EntryField(2, kEntrySend), EntryField(2, kEntryReceive)},
     {"/opt/ym", "sb", "rb"}},
    {"C/opt/yg\rsb -g -k\rrb -g -k\rQ",
     "YModem-G",
     {EntryField(3, kEntryPath), EntryField(3, kEntrySend), EntryField(3, kEntryReceive)},
     {"/opt/yg", "sb -g -k", "rb -g -k"}},
    {"Dc:\\prot\\zm.exe\rport 1 sz -r -8\rport 1 rz -8\rQ",
     "ZModem",
     {EntryField(4, kEntryPath), EntryField(4, kEntrySend), EntryField(4, kEntryReceive)},
     {"c:\\prot\\zm.exe", "port 1 sz -r -8", "port 1 rz -8"}},
    {"E/usr/bin/zip\r-9 -r\rQ",
     "PKZip",
     {kArchiverPath, kArchiverCommand, 0},
     {"/usr/bin/zip", "-9 -r", nullptr}},
};

// Each editor in each look, named "<editor>Plain" or "<editor>Art".
using EditorInLook = std::tuple<EditorCase, bool>;  // the editor, and whether in the art look
class ProtocolEditorTest : public ProtocolSetupTest,
                           public testing::WithParamInterface<EditorInLook> {};

// The expected record is the default table with only the typed fields patched in, so a write to a
// wrong field shows up as a difference.
TEST_P(ProtocolEditorTest, WritesItsFieldsAndNothingElse) {
  const auto& [c, art] = GetParam();
  UseArtLook(art);
  Protocols = DefaultProtocolTable();
  SaveProtocolTable(Env.working_folder);
  // Encoded before Run, because the editor changes Protocols itself.
  ProtocolBytes expected = EncodeProtocolTable(Protocols);
  for (int i = 0; i < 3 && c.values[i] != nullptr; ++i) {
    std::string value = c.values[i];
    // A stored text is a length byte followed by its characters: "/opt/xm" puts 7 at the offset
    // and the letters in the next seven bytes.
    expected[c.offsets[i]] = static_cast<uint8_t>(value.size());
    std::copy(value.begin(), value.end(), expected.begin() + c.offsets[i] + 1);
  }
  std::string sent = Run(ProtocolSetup, c.keys);
  // The line end keeps the echo apart from the same word in a menu row, and "YModem" apart from
  // "YModem-G".
  EXPECT_NE(std::string::npos, sent.find(c.echo + kLineEnd));
  for (int i = 0; i < 3 && c.values[i] != nullptr; ++i) {
    EXPECT_EQ(c.values[i], ProtocolFileText(c.offsets[i]));
  }
  // Every other byte is as before, up to the leftovers of the longer default texts.
  ProtocolTable read = DecodeProtocolTable(
      RecordBytes<protocol_layout::kRecordSize>(ReadFileBytes(dir_ / kProtocolFileName)));
  // Both sides are compared decoded, since a short value leaves the tail of the longer default
  // behind it in the raw bytes.
  EXPECT_EQ(DecodeProtocolTable(expected), read);
  // The table in memory must agree with what was written to disk.
  EXPECT_EQ(read, Protocols);
}

// Five editors in two looks give ten tests. The suffix keeps the two looks of one editor from
// sharing a name, which must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Editors, ProtocolEditorTest,
                         testing::Combine(testing::ValuesIn(kEditorCases), testing::Bool()),
                         [](const testing::TestParamInfo<EditorInLook>& param_info) {
                           return CaseName(std::get<0>(param_info.param).echo) +
                                  (std::get<1>(param_info.param) ? "Art" : "Plain");
                         });

TEST_F(ProtocolSetupTest, EmptyEntriesKeepAndStillWriteTheFile) {
  // This value differs from the default, so finding it in the file proves that the editor saved
  // the table from memory although nothing was typed.
  Protocols.Protocol[3].SendCommand = "port 1 sz -r -y";  // in memory only
  Run(ProtocolSetup, "D\r\r\rQ");
  EXPECT_EQ("c:\\bbs\\protocol\\dsz.exe", ProtocolFileText(EntryField(4, kEntryPath)));
  EXPECT_EQ("port 1 sz -r -y", ProtocolFileText(EntryField(4, kEntrySend)));
  EXPECT_EQ("port 1 rz", ProtocolFileText(EntryField(4, kEntryReceive)));
}

TEST_F(ProtocolSetupTest, AnEntryHoldsFortyCharacters) {
  const std::string forty = "0123456789abcdefghijklmnopqrstuvwxyz-./_";
  ASSERT_EQ(40u, forty.size());
  for (bool art : {false, true}) {
    SCOPED_TRACE(art);
    UseArtLook(art);
    // The # is the 41st character of each entry: it must be neither stored nor echoed. The last \r
    // leaves the receive command as it was. The editor is called directly, so no menu key or Q is
    // needed.
    std::string sent = Run([] { EditProtocol(4); }, forty + "#\r" + forty + "#\r\r");
    EXPECT_EQ(forty, Protocols.Protocol[3].Path);
    EXPECT_EQ(forty, Protocols.Protocol[3].SendCommand);
    EXPECT_EQ(std::string::npos, sent.find('#'));
    EXPECT_EQ(forty, ProtocolFileText(EntryField(4, kEntrySend)));
  }
}

TEST_F(ProtocolSetupTest, PlainProtocolEditorLayout) {
  Colors.PromptLetterColor = 14;
  Run([] { EditProtocol(2); }, "new\r\r\r");
  // Each label with its value is centred on column 38, less one column (the count of blanks is
  // one more than the centring offset).
  EXPECT_EQ(std::string(16, ' ') + "Current Path/Exe is  - c:\\bbs\\protocol\\dsz.exe", Row(4));
  // The marker stands in column 32 and typing starts in column 35, the columns whose colours are
  // checked below.
  EXPECT_EQ(std::string(31, ' ') + "\xAF  new", Row(5));
  // Only the path entry is followed by a blank row; the send and receive pairs stand directly
  // under each other.
  EXPECT_EQ("", Row(6));
  EXPECT_EQ(std::string(20, ' ') + "Current Send Cmd Line is - port 1 sb -y", Row(7));
  EXPECT_EQ(std::string(31, ' ') + "\xAF", Row(8));
  EXPECT_EQ(std::string(18, ' ') + "Current Receive Cmd Line is - port 1 rb -y", Row(9));
  EXPECT_EQ(std::string(31, ' ') + "\xAF", Row(10));
  // The label takes PromptLetterColor, set to 14 above; the marker is 15 and the typed text 9.
  EXPECT_EQ(14, LocalScreen.At(17, 4).attr);
  EXPECT_EQ(15, LocalScreen.At(32, 5).attr);
  EXPECT_EQ(9, LocalScreen.At(35, 5).attr);
  EXPECT_EQ("new", Protocols.Protocol[1].Path);
}

TEST_F(ProtocolSetupTest, PlainArchiverEditorLayout) {
  // The first \r keeps the path, so its marker row stays bare and the file still holds the default
  // path.
  Run(EditArchiver, "\rzip -r\r");
  EXPECT_EQ(std::string(17, ' ') + "Current Path/Exe is  - c:\\bbs\\utils\\pkzip.exe", Row(4));
  EXPECT_EQ(std::string(31, ' ') + "\xAF", Row(5));
  EXPECT_EQ("", Row(6));
  EXPECT_EQ(std::string(27, ' ') + "Current Cmd Line is - -ex", Row(7));
  EXPECT_EQ(std::string(31, ' ') + "\xAF  zip -r", Row(8));
  EXPECT_EQ("zip -r", ProtocolFileText(kArchiverCommand));
  EXPECT_EQ("c:\\bbs\\utils\\pkzip.exe", ProtocolFileText(kArchiverPath));
}

// Row comes first here, the reverse of the column, row order of LocalScreen.At.
struct ArtLabel {
  int row, col;
  const char* text;
};

// Labels show the values from before the typing. Unlike the plain look, they start exactly at the
// centring offset: 46 characters give 38 - 23 = column 15, and 45 give 38 - 22 = column 16.
TEST_F(ProtocolSetupTest, ArtEditorsCentreTheValuesAndReadAtTheMarkers) {
  UseArtLook(true);
  const struct {
    void (*editor)();
    const char* keys;
    ArtLabel labels[3];
    int entry_rows[3];
  } cases[] = {
      {[] { EditProtocol(1); },
       "a\rb\rc\r",
       {{4, 15, "Current Path/Exe is  - c:\\bbs\\protocol\\dsz.exe"},
        {11, 20, "Current Send Cmd Line is - port 1 sx"},
        {18, 23, "Cur Rcv Cmd Line is - port 1 rx"}},
       {5, 12, 19}},
      {[] { EditProtocol(3); },
       "a\rb\rc\r",
       {{4, 16, "Current Path/Exe is - c:\\bbs\\protocol\\dsz.exe"},
        {11, 19, "Current Send Cmd Line is - port 1 sb -g"},
        {18, 21, "Cur Rcv Cmd Line is - port 1 rb -g"}},
       {5, 12, 19}},
      {EditArchiver,
       "a\rb\r",
       {{6, 16, "Current Path/Exe is - c:\\bbs\\utils\\pkzip.exe"},
        {14, 26, "Current Cmd Line is - -ex"},
        {0, 0, nullptr}},
       {7, 15, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.labels[0].text);
    // The labels quote default values, so whatever the previous case typed has to be undone first.
    Protocols = DefaultProtocolTable();
    Run(c.editor, c.keys);
    for (int i = 0; i < 3 && c.labels[i].text != nullptr; ++i) {
      const ArtLabel& label = c.labels[i];
      std::string text = label.text;
      EXPECT_EQ(text, RowPart(label.row, label.col, text.size())) << LocalScreen.DebugDump();
      EXPECT_EQ(0x70, LocalScreen.At(label.col, label.row).attr);
      EXPECT_EQ(0xAF, LocalScreen.At(35, c.entry_rows[i]).ch);  // the plate's marker
      // The i-th entry was given the i-th letter, so a value read at the wrong marker is noticed.
      EXPECT_EQ(std::string(1, "abc"[i]), RowPart(c.entry_rows[i], 38, 1));
      EXPECT_EQ(0x7F, LocalScreen.At(38, c.entry_rows[i]).attr);
    }
  }
  // The archiver case runs last and nothing resets the table after it, so its typed values are
  // still in memory.
  EXPECT_EQ("a", Protocols.ArchiverPath);
  EXPECT_EQ("b", Protocols.ArchiverCommand);
}

TEST_F(ProtocolSetupTest, ArtLabelOfALongKeptValueStartsInColumnOne) {
  UseArtLook(true);
  // Longer than the 40 characters that can be typed; an empty entry must still keep it whole.
  Protocols.Protocol[0].Path = std::string(120, 'p');
  std::string sent = Run([] { EditProtocol(1); }, "\r\r\r");
  // The label is 23 + 120 = 143 long, so centring gives 38 - 71 = -33, which has to be raised to
  // column 1.
  EXPECT_NE(std::string::npos, sent.find("\x1b[4;1HCurrent Path/Exe is  - ppp"));
  // A negative column would appear in the cursor move as ";-33H".
  EXPECT_EQ(std::string::npos, sent.find(";-"));
  EXPECT_EQ(std::string(120, 'p'), ProtocolFileText(EntryField(1, kEntryPath)));
}

}  // namespace
}  // namespace bk
