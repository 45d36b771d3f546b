// The art look's colours and the rules by which a picture is sent: row framing, colour changes,
// and long rows sent in pieces that the caller's terminal joins back into one row.
#include "door/screens/art_blocks.h"

#include <string>
#include <vector>

#include "door/runtime/output.h"
#include "tests/unit/screens/screens_test_util.h"

namespace bk {
namespace {

using art::ArtText;
using art::Ending;
using art::Picture;

TEST(ArtSgrTest, TheArtColoursAreSentAsTheirShortSgr) {
  struct SgrCase {
    const char* name;
    uint8_t attr;
    const char* params;
  };
  const SgrCase kCases[] = {
      {"frame", art::kFrame, "0;1;30;47"},
      {"menu field", art::kMenuField, "0;34"},
      {"notice field", art::kNoticeField, "0;36"},
      {"shadow", art::kShadow, "0;1;30"},
      {"plate light edge", art::kPlateLight, "0;1;47"},
      {"plate dark edge", art::kPlateDark, "0;30;47"},
      {"item label", art::kItemLabel, "0;34;47"},
      {"notice light edge and text", art::kNoticeLight, "0;1;44"},
      {"notice dark edge", art::kNoticeDark, "0;30;44"},
      {"row start", art::kRowStart, "0;1"},
      {"blinking yellow on red", 0x80 | 14 | (4 << 4), "0;5;1;33;41"},
  };
  for (const SgrCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::string("\x1b[") + c.params + "m", art::ArtSgr(c.attr));
  }
}

// A row of `count` cells from column `first`, the colour changing every `run` cells.
Picture StripedRow(int row, int first, int count, int run) {
  Picture pic;
  for (int i = 0; i < count; ++i) {
    const uint8_t attr =
        static_cast<uint8_t>(((i / run) % 2 == 0 ? 1 : 4) + 16 * (1 + (i / run) % 6));
    pic.Put(first + i, row, static_cast<uint8_t>('a' + i % 26), attr);
  }
  return pic;
}

class ArtBlocksTest : public ScreenTest {
 protected:
  // Draws the picture from column 1 of its top row, as the screens do.
  void Send(const Picture& pic, Ending ending) {
    GotoXY(1, pic.TopRow());
    art::SendPicture(pic, ending);
  }

  static void ExpectPictureShown(const Picture& pic) {
    for (int row = pic.TopRow(); row <= pic.BottomRow(); ++row) {
      for (int col = 1; col <= 80; ++col) {
        const art::ArtCell& cell = pic.At(col, row);
        if (cell.drawn) ExpectCell(col, row, cell.ch, cell.attr);
      }
    }
  }
};

TEST_F(ArtBlocksTest, RowsAreFramedAndTheLastEndsHome) {
  Picture pic;
  pic.Text(5, 3, "ab", art::kFrame);
  pic.Text(5, 4, "cd", art::kFrame);
  pic.Put(7, 4, 'e', art::kShadow);
  const std::vector<ArtText> texts = art::PictureTexts(pic, Ending::kHome);
  const std::vector<ArtText> expected = {
      {"\x1b[0;1m\x1b[4C\x1b[0;1;30;47mab\x1b[40m", true},
      {"\x1b[0;1m\x1b[4C\x1b[0;1;30;47mcd\x1b[0;1;30me\x1b[0m\x1b[255D", false},
  };
  EXPECT_EQ(expected, texts);
  EXPECT_EQ(expected[0], art::PictureTexts(pic, Ending::kStay)[0]);
  EXPECT_EQ("\x1b[0;1m\x1b[4C\x1b[0;1;30;47mcd\x1b[0;1;30me\x1b[40m",
            art::PictureTexts(pic, Ending::kStay)[1].text);
}

TEST_F(ArtBlocksTest, LongRowsGoInPiecesThatJoinUp) {
  struct SplitCase {
    const char* name;
    int first, count, run;
    size_t min_pieces, max_pieces;
  };
  const SplitCase kCases[] = {
      {"every cell a new colour", 3, 76, 1, 3, 5},
      {"pairs of colours", 10, 60, 2, 2, 2},
      {"fits in one text", 10, 60, 20, 1, 1},
  };
  for (const SplitCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Fresh();
    const Picture pic = StripedRow(12, c.first, c.count, c.run);
    const std::vector<ArtText> texts = art::PictureTexts(pic, Ending::kHome);
    ASSERT_GE(texts.size(), c.min_pieces);
    ASSERT_LE(texts.size(), c.max_pieces);
    for (size_t i = 0; i < texts.size(); ++i) {
      SCOPED_TRACE("piece " + std::to_string(i + 1));
      EXPECT_LE(texts[i].text.size(), art::kMaxPiece);
      const bool last = i + 1 == texts.size();
      EXPECT_EQ(!last, texts[i].line_end);
      if (!last) {
        EXPECT_TRUE(texts[i].text.ends_with("\x1b[A"));
      }
      if (i > 0) {
        EXPECT_TRUE(texts[i].text.starts_with("\x1b[")) << "continues with ESC[nC";
      }
    }
    Send(pic, Ending::kHome);
    ExpectPictureShown(pic);
    ExpectEndsHome(12);
    ExpectCallerSeesLocalScreen();
  }
}

TEST_F(ArtBlocksTest, APieceContinuesInTheColourTheLastEndedWith) {
  // Twenty cells in changing colours, then one long run: the split falls inside the run, so the
  // second piece starts with no colour of its own and relies on the line end keeping it.
  Picture pic = StripedRow(20, 2, 20, 1);
  for (int col = 22; col <= 79; ++col) pic.Put(col, 20, 'z', art::kItemLabel);
  const std::vector<ArtText> texts = art::PictureTexts(pic, Ending::kHome);
  ASSERT_EQ(2u, texts.size());
  const std::string& second = texts[1].text;
  const size_t c = second.find('C');
  ASSERT_TRUE(second.starts_with("\x1b[") && c != std::string::npos);
  const int resume = std::stoi(second.substr(2, c - 2)) + 1;
  EXPECT_GT(resume, 22);
  EXPECT_EQ('z', second[c + 1]) << "no colour change before the first cell";
  Send(pic, Ending::kHome);
  ExpectCell(resume - 1, 20, 'z', art::kItemLabel);
  ExpectCell(resume, 20, 'z', art::kItemLabel);
  ExpectCell(79, 20, 'z', art::kItemLabel);
  ExpectPictureShown(pic);
  ExpectCallerSeesLocalScreen();
}

TEST_F(ArtBlocksTest, ShadowFallsOnlyOnTheField) {
  Picture pic;
  art::DrawPanel(pic, {1, 1, 20, 8}, art::Style::kMenu);
  // The plate's shadow would reach the panel's right edges and bottom row; those stay frame.
  art::DrawRaisedPlate(pic, {12, 3, 17, 7}, art::Style::kMenu);
  EXPECT_EQ(art::kShadow, pic.At(18, 4).attr);
  EXPECT_EQ(art::kMenuFieldChar, pic.At(18, 4).ch);
  EXPECT_EQ(art::kRightHalf, pic.At(19, 4).ch);
  EXPECT_EQ(art::kFrame, pic.At(19, 4).attr);
  EXPECT_EQ(art::kUpperHalf, pic.At(15, 8).ch);
  EXPECT_EQ(art::kFrame, pic.At(15, 8).attr);
  EXPECT_EQ(art::kMenuField, pic.At(18, 3).attr) << "the shadow starts a row below the plate";
}

}  // namespace
}  // namespace bk
