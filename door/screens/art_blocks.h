// The building blocks of the art look (panel, field, plate, shadow, sunken box, item line,
// marker) drawn into a picture in memory, and the rules by which a picture is sent to the screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bk::art {

// Attributes of the art look (foreground + 16 * background).
constexpr uint8_t kFrame = 8 + 16 * 7;         // dark grey on light grey
constexpr uint8_t kMenuField = 1;              // blue on black
constexpr uint8_t kNoticeField = 3;            // cyan on black
constexpr uint8_t kShadow = 8;                 // dark grey on black
constexpr uint8_t kPlateLight = 15 + 16 * 7;   // bright white on light grey
constexpr uint8_t kPlateDark = 0 + 16 * 7;     // black on light grey
constexpr uint8_t kItemLabel = 1 + 16 * 7;     // blue on light grey
constexpr uint8_t kNoticeLight = 15 + 16 * 1;  // bright white on blue
constexpr uint8_t kNoticeDark = 0 + 16 * 1;    // black on blue
// What a row's leading SGR 0;1 selects: bright white on black.
constexpr uint8_t kRowStart = 15;

// Code page 437 characters of the pictures.
constexpr uint8_t kLowerHalf = 220;
constexpr uint8_t kUpperHalf = 223;
constexpr uint8_t kLeftHalf = 221;
constexpr uint8_t kRightHalf = 222;
constexpr uint8_t kMenuFieldChar = 206;
constexpr uint8_t kNoticeFieldChar = 216;
constexpr uint8_t kTopLeft = 218;
constexpr uint8_t kHorizontal = 196;
constexpr uint8_t kTopRight = 191;
constexpr uint8_t kVertical = 179;
constexpr uint8_t kBottomLeft = 192;
constexpr uint8_t kBottomRight = 217;
constexpr uint8_t kMarkerChar = 175;

// The longest text one DoorWrite of a picture may carry.
constexpr size_t kMaxPiece = 255;

enum class Style { kMenu, kNotice };

struct StyleColors {
  uint8_t field_char;
  uint8_t field;
  uint8_t light;  // plate top and left edges
  uint8_t dark;   // plate right and bottom edges, and the plate's interior
};
const StyleColors& ColorsOf(Style style);

// Columns left..right, rows top..bottom, all inclusive and 1-based.
struct Rect {
  int left, top, right, bottom;
};

struct ArtCell {
  uint8_t ch = ' ';
  uint8_t attr = 0;
  bool drawn = false;
};

// An 80 x 25 sheet; only drawn cells are sent. Each drawn row is one unbroken run of cells.
class Picture {
 public:
  void Put(int col, int row, uint8_t ch, uint8_t attr);
  void Text(int col, int row, std::string_view text, uint8_t attr);
  void Fill(Rect area, uint8_t ch, uint8_t attr);
  const ArtCell& At(int col, int row) const;
  // The first and last rows holding a drawn cell (0 when the picture is empty).
  int TopRow() const;
  int BottomRow() const;
  // The first and last drawn columns of a row (0 when the row has none).
  int FirstColumn(int row) const;
  int LastColumn(int row) const;

 private:
  std::array<ArtCell, 80 * 25> cells_{};
  // Each row's drawn extent, kept by Put so that sending needs no search of the sheet.
  std::array<uint8_t, 25> first_{};
  std::array<uint8_t, 25> last_{};
};

// Frame-coloured border: row top of character 220, sides 221 and 222 one column in, bottom row of
// character 223, a frame-coloured space at each end; the interior is the style's field.
void DrawPanel(Picture& pic, Rect panel, Style style);
// A further row made like the panel's top, dividing a tall panel into sections.
void DrawDivider(Picture& pic, int left, int right, int row);
// The field character in the shadow colour over the field cells of `plate` moved one row down
// and two columns right; drawn before the plate, it shows only where the plate does not cover it.
void DrawShadow(Picture& pic, Rect plate, Style style);
// A raised single-line box: top and left edges light, right and bottom edges dark, spaces inside.
void DrawPlate(Picture& pic, Rect plate, Style style);
// DrawShadow, then DrawPlate.
void DrawRaisedPlate(Picture& pic, Rect plate, Style style);
// A single-line box with the edge colours swapped, so it looks pressed into its plate.
void DrawSunkenBox(Picture& pic, Rect box, Style style);
// Key in the dark edge colour, a space, "- " in the light edge colour, the label in blue.
void DrawItemLine(Picture& pic, int key_col, int row, char key, std::string_view label);
// Two characters 175 at col and col + 1.
void DrawMarker(Picture& pic, int col, int row, uint8_t attr);

// The SGR sequence the art look sends for an attribute: SGR 0 and only what differs from it.
std::string ArtSgr(uint8_t attr);
// ArtSgr appended to out, with no string of its own.
void AppendArtSgr(std::string& out, uint8_t attr);

// How the last row of a picture ends: SGR 0 and ESC[255D (cursor back to column 1), or SGR 40
// with the cursor left after the last cell.
enum class Ending { kHome, kStay };

// One text as DoorWrite sends it; line_end: sent with DoorWriteLn.
struct ArtText {
  std::string text;
  bool line_end;
  bool operator==(const ArtText&) const = default;
};
// The texts that draw the picture's rows, top to bottom, starting at column 1 of its top row. A
// row longer than kMaxPiece is sent in pieces joined by ESC[A and a line end.
std::vector<ArtText> PictureTexts(const Picture& pic, Ending ending);
// Each text through DoorWrite, or DoorWriteLn where it ends a line.
void SendTexts(const std::vector<ArtText>& texts);
// SendTexts of the picture's texts.
void SendPicture(const Picture& pic, Ending ending);

// The lone SGR 40 line that opens most pictures: a black background and the next row.
void SendLoneSgr40Line();

}  // namespace bk::art
