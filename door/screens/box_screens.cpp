// The art editors and prompt boxes: plates whose free rows and markers their callers fill in.
#include "door/data/color_scheme.h"
#include "door/runtime/output.h"
#include "door/screens/art_blocks.h"
#include "door/screens/color_roles.h"
#include "door/screens/screens.h"

namespace bk {

namespace {

using art::Picture;
using art::Rect;
using art::Style;

// All of them span columns 8-71 with plates at columns 13-66; editors' markers are bright white
// at columns 35-36 of the plate's third row.
constexpr int kPanelLeft = 8, kPanelRight = 71;
constexpr int kPlateLeft = 13, kPlateRight = 66;
constexpr int kMarkerCol = 35;

// A clear, the lone SGR 40 line and `line_ends` more line ends, bringing the cursor to the
// panel's top row.
void OpenBox(int line_ends) {
  ClearScreen();
  art::SendLoneSgr40Line();
  for (int i = 0; i < line_ends; ++i) DoorNewLine();
}

// One panel with one plate (rows plate_top..plate_bottom).
Picture OnePlateBox(int panel_top, int panel_bottom, int plate_top, int plate_bottom) {
  Picture pic;
  art::DrawPanel(pic, {kPanelLeft, panel_top, kPanelRight, panel_bottom}, Style::kMenu);
  art::DrawRaisedPlate(pic, {kPlateLeft, plate_top, kPlateRight, plate_bottom}, Style::kMenu);
  return pic;
}

// An editor section: a plate of four rows whose third row holds the marker.
void DrawEditorPlate(Picture& pic, int plate_top) {
  art::DrawRaisedPlate(pic, {kPlateLeft, plate_top, kPlateRight, plate_top + 3}, Style::kMenu);
  art::DrawMarker(pic, kMarkerCol, plate_top + 2, art::kPlateLight);
}

}  // namespace

void SearchPromptBox() {
  if (!ExtendedAnsiActive()) return;
  OpenBox(0);
  art::SendPicture(OnePlateBox(2, 9, 4, 6), art::Ending::kHome);
}

void WaitBox() {
  if (!ExtendedAnsiActive()) return;
  OpenBox(1);
  // Ends after the last cell on a black background: the callers write over the plate next.
  art::SendPicture(OnePlateBox(3, 10, 5, 7), art::Ending::kStay);
}

void SecLevelBox() {
  if (!ExtendedAnsiActive()) return;
  OpenBox(7);
  Picture pic = OnePlateBox(9, 17, 11, 14);
  art::DrawMarker(pic, kMarkerCol, 13, art::kPlateLight);
  art::SendPicture(pic, art::Ending::kHome);
}

void ProtocolEditScreen() {
  if (!ExtendedAnsiActive()) return;
  ClearScreen();
  Picture pic;
  art::DrawPanel(pic, {kPanelLeft, 1, kPanelRight, 22}, Style::kMenu);
  art::DrawDivider(pic, kPanelLeft, kPanelRight, 8);
  art::DrawDivider(pic, kPanelLeft, kPanelRight, 15);
  for (int plate_top : {3, 10, 17}) DrawEditorPlate(pic, plate_top);
  art::SendPicture(pic, art::Ending::kHome);
}

void ArchiverEditScreen() {
  if (!ExtendedAnsiActive()) return;
  OpenBox(1);
  Picture pic;
  art::DrawPanel(pic, {kPanelLeft, 3, kPanelRight, 19}, Style::kMenu);
  art::DrawDivider(pic, kPanelLeft, kPanelRight, 11);
  for (int plate_top : {5, 13}) DrawEditorPlate(pic, plate_top);
  art::SendPicture(pic, art::Ending::kHome);
}

}  // namespace bk
