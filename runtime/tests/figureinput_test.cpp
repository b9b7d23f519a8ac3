/*
 * Drives the figure runtime's form-level input and window handling through a headless event layer,
 * then checks the results in the shared system variables and globals. Before each test, the
 * FigureRuntime fixture installs a fake clock, marks the UI thread, empties the message queue, and
 * resets the system variables and the current form and figure. After each test it deletes every
 * component owned by Application and empties the screen and animated-figure lists. The tests cover
 * mouse and key input, drive-arrival messages, window shapes read from BMP files, painting with
 * the figure made current, and a placeholder control handing its place to a new one.
 */
#include "runtime/figures/figureinput.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/draw/canvas.h"
#include "platform/system/clock.h"
#include "platform/controls/forms.h"
#include "platform/events/headless.h"
#include "platform/events/messages.h"
#include "platform/tests/support/temp_dir.h"
#include "runtime/screens/component.h"
#include "runtime/screens/screenlist.h"
#include "runtime/stores/sysvars.h"

namespace {

class FigureRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scoped clock keeps the fake clock in place until TearDown resets it. That reset comes
    // last, after the queue and the lists are emptied.
    useClock_ = std::make_unique<ScopedClock>(clock_);
    kov::SetUiThread();
    kov::ResetQueueForTests();
    Headless().SetMonitors({TRect{0, 0, 1024, 768}});
    ResetSystemVariables();
    CurrentForm = nullptr;
    CurrentFigure = nullptr;
  }
  void TearDown() override {
    while (Application->ComponentCount() > 0) delete Application->Components(Application->ComponentCount() - 1);
    kov::ResetQueueForTests();
    ClearScreenList();
    ClearAnimatedFigures();
    useClock_.reset();
  }
  TForm* MakeForm(int w, int h) {
    auto* f = new TForm(Application);
    f->SetBounds(100, 50, w, h);
    f->Show();
    return f;
  }
  void Pump() { Application->ProcessMessages(); }

  // The fake clock starts from a fixed nonzero tick count, and tests move it forward only through
  // AdvanceMillis.
  FakeClock clock_{1000000000ull};
  std::unique_ptr<ScopedClock> useClock_;
  TempDir tmp_;
  // Members are built in declaration order, so this must stay below tmp_. Moved above it, it would
  // read the path of a directory not yet made.
  std::string dir_ = tmp_.path();
};

TEST_F(FigureRuntime, InputReachesTheSystemVariables) {
  TForm* form = MakeForm(300, 200);
  auto* far = new TWinControl(form);  // gives the form something to scroll to
  far->SetParent(form);
  far->SetBounds(900, 10, 20, 20);
  // The form is scrolled 30 pixels horizontally, so form content x is client x plus 30, and
  // content y equals client y.
  form->HorzScrollBar.SetPosition(30);
  auto* panel = new TWinControl(form);
  panel->SetParent(form);
  panel->SetBounds(50, 60, 80, 40);
  Pump();

  // A click at client (20, 20) on the form itself gives XMOUSE 20 + 30 = 50, while YMOUSE stays
  // 20.
  Headless().Click(form->Handle(), 20, 20);
  Pump();
  EXPECT_EQ(SystemVars.XMOUSE, 50) << "form content coordinates count the scroll position";
  EXPECT_EQ(SystemVars.YMOUSE, 20);
  clock_.AdvanceMillis(1000);
  Headless().Click(form->Handle(), 55, 65);  // inside the panel, at its (5, 5)
  Pump();
  // MouseClientX is relative to the panel. XMOUSE adds the scroll offset 30 and the panel's left
  // 50 to reach 85, and YMOUSE adds only the panel's top 60 to reach 65.
  EXPECT_EQ(MouseClientX, 5);
  EXPECT_EQ(SystemVars.XMOUSE, 5 + 30 + 50);
  EXPECT_EQ(SystemVars.YMOUSE, 5 + 0 + 60);

  form->SetFocus();
  Pump();
  // Shift is held while A goes down, so SHIFTACTIVED reads 1 and Control, never pressed, reads 0.
  Headless().KeyDown(VK_SHIFT);
  Headless().KeyDown('A');
  Pump();
  EXPECT_EQ(SystemVars.SHIFTACTIVED, 1);
  EXPECT_EQ(SystemVars.CTRLACTIVED, 0);
  Headless().KeyUp('A');
  Headless().KeyUp(VK_SHIFT);
  Pump();
  // After both releases the shift flag clears and the pending key goes back to its empty marker,
  // 0xFFFF.
  EXPECT_EQ(SystemVars.SHIFTACTIVED, 0);
  EXPECT_EQ(PendingKey, 0xFFFF);
}

TEST_F(FigureRuntime, ADriveArrivalSetsTheTwoVariables) {
  TForm* form = MakeForm(100, 100);
  // Only bit 4 is set in unit mask 16; counting drive A as bit 0, that names drive E.
  DEV_BROADCAST_VOLUME vol{sizeof(DEV_BROADCAST_VOLUME), DBT_DEVTYP_VOLUME, 0, 16, 0};
  form->Perform(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, static_cast<LPARAM>(reinterpret_cast<uintptr_t>(&vol)));
  // USBCHANGE is expected to equal the value of DBT_DEVICEARRIVAL, the wParam just sent.
  EXPECT_EQ(SystemVars.USBCHANGE, 0x8000);
  EXPECT_EQ(SystemVars.DRIVECHANGE.Str(), "E");
  // With the mask cleared, the removal message must leave DRIVECHANGE at the earlier letter.
  vol.dbcv_unitmask = 0;
  form->Perform(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, static_cast<LPARAM>(reinterpret_cast<uintptr_t>(&vol)));
  EXPECT_EQ(SystemVars.DRIVECHANGE.Str(), "E") << "an empty mask names no drive";
}

// A BMP file written field by field: bits 24 (pixels 0xRRGGBB, top row
// first) or 8 (pixels are indexes into the palette).
std::string BmpFile(int w, int h, int bits, const std::vector<uint32_t>& px, const std::vector<uint32_t>& palette = {}) {
  // Each row is padded to a multiple of four bytes. Four pixels at 24 bits give 12 bytes, already
  // aligned; at 8 bits they give 4; three 24-bit pixels would give 9, rounded up to 12.
  const int rowBytes = ((w * bits / 8) + 3) & ~3;
  const uint32_t paletteBytes = 4 * static_cast<uint32_t>(palette.size());
  // Pixel data starts after the 14-byte file header, the 40-byte info header and four bytes per
  // palette entry.
  const uint32_t offset = 14 + 40 + paletteBytes;
  std::string f;
  auto u16 = [&](uint32_t v) { f.push_back(char(v & 0xFF)), f.push_back(char(v >> 8 & 0xFF)); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  f += "BM";
  // The file-size field covers the headers, the palette and every padded row.
  u32(offset + rowBytes * h);
  u32(0);
  u32(offset);
  // The info header holds its own size, the width and a positive height (rows stored bottom-up),
  // one plane, the bit depth, no compression, the image size and the resolution.
  u32(40), u32(w), u32(h), u16(1), u16(bits), u32(0), u32(rowBytes * h), u32(2835), u32(2835);
  u32(static_cast<uint32_t>(palette.size())), u32(0);
  for (uint32_t c : palette) u32(c);
  // Because the height is positive, the file stores the bottom row first, so rows are written from
  // last to first while px stays top row first.
  for (int y = h - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < w; ++x) {
      const uint32_t v = px[y * w + x];
      // A 24-bit pixel is written blue, green, red; an 8-bit pixel keeps only its low byte, as the
      // palette index.
      if (bits == 24) row += {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF)};
      else row.push_back(char(v));
    }
    row.resize(rowBytes, '\0');
    f += row;
  }
  return f;
}

TEST_F(FigureRuntime, AShapePictureCutsAwayItsKeyColour) {
  constexpr uint32_t W = 0xFFFFFF, R = 0xFF0000;
  // Only the red pixels survive into the expected region; the white ones are cut away.
  std::ofstream(dir_ + "/Round.Bmp", std::ios::binary) << BmpFile(4, 3, 24, {W, W, R, W,  //
                                                                             W, R, R, R,  //
                                                                             R, R, W, W});
  std::ofstream(dir_ + "/Flat.Bmp", std::ios::binary) << BmpFile(4, 1, 8, {0, 1, 1, 0}, {0xFFFFFF, 0x0000FF});
  TForm* form = MakeForm(200, 100);

  SetWindowShape(form, dir_ + "/Round");
  const std::vector<TRect>* region = GetWindowRegion(form->Handle());
  ASSERT_NE(region, nullptr);
  // There is one rectangle per row run of red: row 0 at x 2, row 1 at x 1..3 and row 2 at x 0..1.
  // In the expected values each run appears shifted by one in x and y, with exclusive right and
  // bottom edges.
  EXPECT_EQ(*region, (std::vector<TRect>{{3, 1, 4, 2}, {2, 2, 5, 3}, {1, 3, 3, 4}}));
  // The form takes the picture's 4 x 3 size and a border style without a caption.
  EXPECT_EQ(form->Width(), 4);
  EXPECT_EQ(form->Height(), 3);
  EXPECT_EQ(form->BorderStyle, bsSansCaption);
  EXPECT_EQ(form->ShapeName, dir_ + "/Round");
  const TBitmap* bitmap = form->ShapeBitmap.get();
  ASSERT_NE(bitmap, nullptr);

  SetWindowShape(form, dir_ + "/Round");  // the same name: not read again
  EXPECT_EQ(form->ShapeBitmap.get(), bitmap);

  SetWindowShape(form, dir_ + "/Flat");  // fewer than 24 bits: ignored
  // The rejected picture's bitmap is dropped, while the name of the last accepted shape is kept.
  EXPECT_EQ(form->ShapeBitmap, nullptr);
  EXPECT_EQ(form->ShapeName, dir_ + "/Round");

  // An empty name removes the region and forgets the name.
  SetWindowShape(form, "");
  EXPECT_EQ(GetWindowRegion(form->Handle()), nullptr);
  EXPECT_TRUE(form->ShapeName.empty());

  SetWindowShape(form, dir_ + "/Missing");  // not found: stays rectangular
  EXPECT_EQ(GetWindowRegion(form->Handle()), nullptr);
  EXPECT_EQ(form->ShapeName, dir_ + "/Missing");

  SetWindowShape(nullptr, "Round");  // no form: nothing
}

// Records which figure was current and which device context it received on each Paint call, so
// tests can check the figure being painted is the current one.
struct PaintProbe : Component {
  void Paint(DWORD dc) override {
    figures.push_back(CurrentFigure);
    dcs.push_back(dc);
  }
  std::vector<TControl*> figures;
  std::vector<DWORD> dcs;
};

TEST_F(FigureRuntime, ScreenObjectsPaintWithTheirFigureCurrent) {
  TForm* form = MakeForm(100, 100);
  PaintProbe probe;
  auto* drawn = new TGraphicControl(form);
  drawn->SetParent(form);
  drawn->RunObject = &probe;
  TBitmap bmp(10, 10);
  drawn->SetCanvas(&bmp.Canvas());
  auto* win = new TWinControl(form);
  win->SetParent(form);
  win->RunObject = &probe;
  TControl* before = CurrentFigure;
  // The graphic control paints through WM_PAINT onto its canvas and the windowed one through
  // PaintObject. Both are current only during their own call, as the unchanged CurrentFigure
  // afterwards shows.
  drawn->Perform(WM_PAINT, 0, 0);
  win->PaintObject();
  EXPECT_EQ(probe.figures, (std::vector<TControl*>{drawn, win}));
  EXPECT_EQ(probe.dcs[0], bmp.Canvas().Handle());
  EXPECT_EQ(CurrentFigure, before);
  // These are detached before bmp and probe, which live on the stack, go away, since the controls
  // live on until TearDown deletes them.
  drawn->SetCanvas(nullptr);
  drawn->RunObject = nullptr;
  win->RunObject = nullptr;
}

TEST_F(FigureRuntime, APlaceholderHandsOverItsPlace) {
  TForm* form = MakeForm(200, 200);
  auto* prev = new TGraphicControl(form);
  auto* next = new TGraphicControl(form);
  auto* old = new TWinControl(form);
  old->SetName("Panel3");
  old->SetParent(form);
  auto* childDrawn = new TGraphicControl(form);
  childDrawn->SetParent(old);
  auto* childWin = new TWinControl(form);
  childWin->SetParent(old);
  PaintProbe object;
  old->ObjTag1 = 11;
  old->ObjTag2 = 12;
  old->EventKind = ekOnInput;
  old->RunObject = &object;
  old->FigureStyle = 0x55;
  old->FigureOptions = 0x66;
  old->ObjKind = 145;
  old->DesignBounds = TFigureBounds{1, 2, 3, 4};
  old->ObjValue = 7;
  old->ObjString = "text";
  old->ObjString2 = "more";
  old->Font.Name = "Courier New";
  old->Align = alRight;
  old->GroupPrev = prev;
  prev->GroupNext = old;
  old->CompoNext = next;
  next->CompoPrev = old;

  // RegisterScreen sets figures to the screen's figure list, so the later pushes put prev at index
  // 0 and old at index 1.
  std::unique_ptr<FigureList> figures;
  RegisterScreen("Main", figures, nullptr, form);
  figures->push_back(prev);
  figures->push_back(old);
  AppendAnimatedFigure(old, form);

  auto* now = new TWinControl(form);
  now->SetParent(form);
  // The properties, the name, both link chains, the children and the list entries all move from
  // old to now, and old is renamed Tmp.
  ReplacePlaceholderControl(old, now);

  EXPECT_EQ(now->Name(), "Panel3");
  EXPECT_EQ(old->Name(), "Tmp");
  EXPECT_EQ(now->ObjTag1, 11);
  EXPECT_EQ(now->ObjTag2, 12);
  EXPECT_EQ(now->EventKind, ekOnInput);
  EXPECT_EQ(now->RunObject, &object);
  EXPECT_EQ(now->FigureStyle, 0x55);
  EXPECT_EQ(now->FigureOptions, 0x66);
  EXPECT_EQ(now->ObjKind, 145);
  EXPECT_EQ(now->DesignBounds, (TFigureBounds{1, 2, 3, 4}));
  EXPECT_EQ(now->ObjValue, 7);
  EXPECT_EQ(now->ObjString, "text");
  EXPECT_EQ(now->ObjString2, "more");
  EXPECT_EQ(now->Font.Name, "Courier New");
  EXPECT_EQ(now->Align, alRight);
  EXPECT_EQ(now->GroupPrev, prev);
  EXPECT_EQ(prev->GroupNext, now);
  EXPECT_EQ(next->CompoPrev, now);
  EXPECT_EQ(childDrawn->Parent(), now);
  EXPECT_EQ(childWin->Parent(), now);
  EXPECT_EQ((*figures)[1], now);
  EXPECT_EQ(AnimatedFigures()[0], now);
  // Both pointers are cleared before object, a stack probe, goes out of scope.
  now->RunObject = nullptr;
  old->RunObject = nullptr;
  delete old;  // the children are safe with the new control
  EXPECT_EQ(now->ControlCount(), 2);
  ReplacePlaceholderControl(nullptr, now);  // nothing to replace: nothing happens
}

}  // namespace
