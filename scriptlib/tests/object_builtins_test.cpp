/*
 * Calls the bodies of the trend-report, ladder, grafcet and print-report builtins against screens
 * registered in the screen list. OneFigureScreen registers a form under a screen name, gives it
 * one named window control as its figure, and makes both current; on destruction it undoes all of
 * this in reverse. Screen and figure names passed to the builtins match regardless of case.
 */
#include <gtest/gtest.h>

#include "objects/grafcet/cadregraf.h"
#include "objects/ladder/cadrelad.h"
#include "objects/common/reportlinks.h"
#include "platform/controls/forms.h"
#include "platform/events/messages.h"
#include "platform/draw/printer.h"
#include "platform/controls/showmessage.h"
#include "runtime/screens/screenlist.h"
#include "support/builtin_body_call.h"

namespace {

// A registered screen whose form holds one window figure, made current.
struct OneFigureScreen {
  OneFigureScreen(const char* screen, const char* figureName) {
    kov::SetUiThread();
    ClearScreenList();
    form = new TForm(Application);
    RegisterScreen(screen, figures, nullptr, form);
    figure = new TWinControl(form);
    figure->SetName(figureName);
    figure->SetParent(form);
    CurrentForm = form;
    CurrentFigure = figure;
  }
  // Globals are cleared and the screen unregistered before the form, which owns the figure, is
  // deleted.
  ~OneFigureScreen() {
    CurrentFigure = nullptr;
    CurrentForm = nullptr;
    ClearScreenList();
    delete form;
  }
  std::unique_ptr<FigureList> figures;
  TForm* form = nullptr;
  TWinControl* figure = nullptr;
};

TEST(ObjectBuiltins, TrendToReportLinksALiveTrendToAFrame) {
  kov::SetUiThread();
  ClearScreenList();
  auto* report = new TForm(Application);
  std::unique_ptr<FigureList> figures;
  RegisterScreen("REPORT", figures, nullptr, report);
  auto* frame = new TWinControl(report);
  frame->SetName("FRAME1");
  frame->ObjKind = fkWindow;
  int trend = 0;
  const int32_t handle = RegisterPrintableTrend(&trend, "TCTrend");

  // Only the handle RegisterPrintableTrend returned is accepted; handle + 1 names no trend and
  // leaves the frame unlinked.
  BuiltinBodyCall("TRENDTOREPORT").Str(0, "report").Str(1, "frame1").Int(2, handle + 1).Run();
  EXPECT_EQ(frame->RunObject, nullptr);
  BuiltinBodyCall("TRENDTOREPORT").Str(0, "report").Str(1, "frame1").Int(2, handle).Run();
  ASSERT_NE(frame->RunObject, nullptr);
  // The frame's run object is the trend, under the class name it was registered with.
  EXPECT_STREQ(AsComponent(frame->RunObject)->ClassName(), "TCTrend");

  // The trend is unregistered before the report screen and its form go away.
  UnregisterPrintableTrend(&trend);
  ClearScreenList();
  delete report;
}

TEST(ObjectBuiltins, LadderBuiltinsActOnTheViewerOfTheCurrentFigure) {
  OneFigureScreen screen("LADDER", "LAD1");
  BuiltinBodyCall("WINLADDERZOOMOUT").Run();  // no viewer yet: nothing
  // WINLADDER creates a viewer for the current figure even when the file cannot be read, and the
  // viewer becomes the current figure, so the commands that follow act on it.
  BuiltinBodyCall("WINLADDER").Str(0, "no such file").Run();
  TCadreLad* viewer = FindLadderViewer("lad1");
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(CurrentFigure, viewer);
  BuiltinBodyCall("WINLADDERZOOMOUT").Run();
  EXPECT_EQ(viewer->Level(), 3);
  BuiltinBodyCall("WINLADDERZOOMIN").Run();
  EXPECT_EQ(viewer->Level(), 2);
  BuiltinBodyCall("WINLADDERREFRESH").Run();
  EXPECT_TRUE(viewer->Live());
  // Clearing removes the viewer, so the lookup then fails.
  BuiltinBodyCall("WINLADDERCLEAR").Run();
  EXPECT_EQ(FindLadderViewer("LAD1"), nullptr);
}

TEST(ObjectBuiltins, GrafcetBuiltinsActOnTheViewerOfTheCurrentFigure) {
  OneFigureScreen screen("GRAFCET", "GRAF1");
  BuiltinBodyCall("WINGRAFCETREFRESH").Run();  // no viewer yet: nothing
  EXPECT_EQ(CurrentFigure, screen.figure);
  BuiltinBodyCall("WINGRAFCET").Str(0, "no such file").Run();
  TCadreGraf* viewer = FindGrafcetViewer("graf1");
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(CurrentFigure, viewer);
  EXPECT_TRUE(viewer->Live());
  BuiltinBodyCall("WINGRAFCETZOOMOUT").Run();
  EXPECT_EQ(viewer->Level(), 3);
  BuiltinBodyCall("WINGRAFCETZOOMIN").Run();
  EXPECT_EQ(viewer->Level(), 2);
  BuiltinBodyCall("WINGRAFCETREFRESH").Run();
  BuiltinBodyCall("WINGRAFCETCLEAR").Run();
  EXPECT_EQ(FindGrafcetViewer("GRAF1"), nullptr);
}

TEST(ObjectBuiltins, PrintReportWithoutAPrinterShowsTheErrorAndReturns) {
  OneFigureScreen screen("REPORT", "TEXT1");
  // Printer availability is global, so it is saved here and restored at the end.
  const bool wasAvailable = Printer().Available();
  Printer().SetAvailable(false);
  // Drains messages left by earlier tests so that only this test's messages are compared.
  TakeShownMessages();
  BuiltinBodyCall("PRINTREPORT").Str(0, "nothing").Run();  // an unknown screen: not even a message
  EXPECT_TRUE(TakeShownMessages().empty());
  BuiltinBodyCall("PRINTREPORT").Str(0, "report").Run();
  EXPECT_EQ(TakeShownMessages(), std::vector<std::string>{kNoPrinterMessage});
  Printer().SetAvailable(wasAvailable);
}

}  // namespace
