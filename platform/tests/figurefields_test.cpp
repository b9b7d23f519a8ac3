/*
 * Checks the values controls, forms, the application and program-wide variables start with, and
 * that deleting a figure or form clears the globals that pointed at it. A helper compares each
 * listed field of a new control with its default; NativePaint and ParentColor must equal the
 * NativeControlDefaults switch. The creation test sets that switch to 1, then 0, and puts it back
 * to 1 at the end.
 */
#include <gtest/gtest.h>

#include "platform/controls.h"
#include "platform/forms.h"
#include "support/ui_fixture.h"

namespace {

class FigureFields : public UiTest {};

// What every new control carries before anyone touches it.
void ExpectCreationDefaults(const TControl& c, uint8_t nativeDefaults) {
  SCOPED_TRACE(c.ClassName());
  EXPECT_EQ(c.DesignBounds, TFigureBounds{});
  EXPECT_EQ(c.LastBounds, TFigureBounds{});
  // Each row holds a field's name and its actual and wanted values widened to int64_t, so flags,
  // colours and tags compare in one loop. A failure names the field. Only FillColor (clWindow),
  // MouseLeft (1) and the two switch-bound fields expect something other than zero.
  struct Int { const char* name; int64_t got, want; };
  const Int ints[] = {
      {"ObjTag1", c.ObjTag1, 0}, {"ObjTag2", c.ObjTag2, 0}, {"EventKind", c.EventKind, 0},
      {"ObjKind", c.ObjKind, 0}, {"FillColor", c.FillColor, clWindow}, {"FirstLineColor", c.FirstLineColor, 0},
      {"FirstFillColor", c.FirstFillColor, 0}, {"Page", c.Page, 0}, {"FontStyle", c.FontStyle, 0},
      {"FigureStyle", c.FigureStyle, 0}, {"DragOrigin.x", c.DragOrigin.x, 0}, {"DragOrigin.y", c.DragOrigin.y, 0},
      {"HadFocus", c.HadFocus, 0}, {"ObjTag3", c.ObjTag3, 0}, {"ObjTag4", c.ObjTag4, 0},
      {"MouseEntered", c.MouseEntered, 0}, {"MouseLeft", c.MouseLeft, 1}, {"LeftDownEdge", c.LeftDownEdge, 0},
      {"LeftUpEdge", c.LeftUpEdge, 0}, {"RightDownEdge", c.RightDownEdge, 0}, {"RightUpEdge", c.RightUpEdge, 0},
      {"ToggleMode", c.ToggleMode, 0}, {"Pressed", c.Pressed, 0}, {"LinkedBit", c.LinkedBit, 0},
      {"FigureOptions", c.FigureOptions, 0}, {"Focused", c.Focused, 0}, {"Dropped", c.Dropped, 0},
      {"MouseInside", c.MouseInside, 0}, {"NativePaint", c.NativePaint, nativeDefaults},
      {"ParentColor", c.ParentColor, nativeDefaults}, {"LineColor", c.LineColor, 0}, {"ObjValue", c.ObjValue, 0},
      {"ObjInt", c.ObjInt, 0}, {"QioBoxState", c.QioBoxState, 0}, {"PenWidth", c.PenWidth, 0},
  };
  for (const Int& f : ints) EXPECT_EQ(f.got, f.want) << f.name;
  // Every link to an event procedure, a group or compo neighbour, a linked variable, a run object
  // or a drop source starts null.
  EXPECT_EQ(c.EventProc, nullptr);
  EXPECT_EQ(c.GroupPrev, nullptr);
  EXPECT_EQ(c.GroupNext, nullptr);
  EXPECT_EQ(c.CompoPrev, nullptr);
  EXPECT_EQ(c.CompoNext, nullptr);
  EXPECT_EQ(c.LinkedVar, nullptr);
  EXPECT_EQ(c.RunObject, nullptr);
  EXPECT_EQ(c.DropSource, nullptr);
  EXPECT_TRUE(c.FontName.empty());
  EXPECT_TRUE(c.RunClassName.empty());
  EXPECT_TRUE(c.ObjString.empty());
  EXPECT_TRUE(c.ObjString2.empty());
  EXPECT_TRUE(c.UntranslatedHint.empty());
}

TEST_F(FigureFields, CreationDefaultsFollowTheNativeSwitch) {
  // Each pass builds its own form and controls, so they are created under that pass's switch
  // value.
  for (uint8_t native : {uint8_t{1}, uint8_t{0}}) {
    NativeControlDefaults = native;
    TForm* form = MakeForm(0, 0, 100, 100);
    auto* drawn = new TGraphicControl(form);
    auto* win = new TWinControl(form);
    drawn->SetParent(form);
    win->SetParent(form);
    ExpectCreationDefaults(*drawn, native);
    ExpectCreationDefaults(*win, native);
    // Window controls also start with no shape handle, an empty shape buffer, a display pending
    // and no forced cycle.
    EXPECT_EQ(win->ShapeHandle, 0u);
    EXPECT_EQ(win->ShapeBufferSize, TSize{});
    EXPECT_EQ(win->DisplayPending, 1);
    EXPECT_EQ(win->InForcedCycle, 0);
    delete form;
  }
  // The loop leaves the switch at 0; ProgramWideStateStartsNeutral expects 1.
  NativeControlDefaults = 1;
}

TEST_F(FigureFields, FormAndApplicationDefaults) {
  TForm* form = MakeForm(0, 0, 100, 100);
  EXPECT_EQ(form->CloseGuard, 0);
  EXPECT_EQ(form->CanClose, 1);
  EXPECT_EQ(form->Closing, 0);
  EXPECT_EQ(form->CycleOnlyWhenActive, 0);
  EXPECT_FALSE(form->BackgroundPainter);
  EXPECT_FALSE(form->DeviceChangeHook);
  EXPECT_EQ(form->StartPending, 1);
  EXPECT_EQ(form->CurrentPage, 0);
  EXPECT_TRUE(form->ShapeName.empty());
  EXPECT_EQ(form->ShapeBitmap, nullptr);
  EXPECT_EQ(form->MonitorNumber, 1);
  EXPECT_EQ(form->CycleCount, 0);
  EXPECT_TRUE(form->WideCaption.empty());
  delete form;

  TApplication app(nullptr);
  // NotYetRunning is 1 until the first Run.
  EXPECT_EQ(app.NotYetRunning, 1);
  app.Run();  // no main form: returns at once, but the first run has happened
  EXPECT_EQ(app.NotYetRunning, 0);
}

TEST_F(FigureFields, ProgramWideStateStartsNeutral) {
  // RepaintRect starts inverted, with left and top at 32767 and right and bottom at 0.
  EXPECT_EQ(LatchedKey, 0xFFFF);
  EXPECT_EQ(RepaintRect, (TRect{32767, 32767, 0, 0}));
  EXPECT_EQ(NativeControlDefaults, 1);
  EXPECT_EQ(PendingKey, 0);
  EXPECT_EQ(RepaintParent, nullptr);
  EXPECT_EQ(MessageHook, nullptr);
}

TEST_F(FigureFields, DestroyedFigureOrFormIsNoLongerCurrent) {
  TForm* form = MakeForm(0, 0, 100, 100);
  auto* fig = new TGraphicControl(form);
  fig->SetParent(form);
  // All three globals point at objects about to be deleted, so only the deletions can clear them.
  CurrentForm = form;
  MainScreenForm = form;
  CurrentFigure = fig;
  // CurrentFigure is cleared by the figure's deletion while its form still exists.
  delete fig;
  EXPECT_EQ(CurrentFigure, nullptr);
  delete form;
  EXPECT_EQ(CurrentForm, nullptr);
  EXPECT_EQ(MainScreenForm, nullptr);
}

}  // namespace
