#include <gtest/gtest.h>

#include "objects/ladder/cadrelad.h"
#include "objects/reports/reportlinks.h"
#include "platform/forms.h"
#include "platform/messages.h"
#include "runtime/screenlist.h"
#include "support/builtin_body_call.h"

namespace {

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

  BuiltinBodyCall("TRENDTOREPORT").Str(0, "report").Str(1, "frame1").Int(2, handle + 1).Run();
  EXPECT_EQ(frame->RunObject, nullptr);
  BuiltinBodyCall("TRENDTOREPORT").Str(0, "report").Str(1, "frame1").Int(2, handle).Run();
  ASSERT_NE(frame->RunObject, nullptr);
  EXPECT_STREQ(frame->RunObject->ClassName(), "TCTrend");

  UnregisterPrintableTrend(&trend);
  ClearScreenList();
  delete report;
}

TEST(ObjectBuiltins, LadderBuiltinsActOnTheViewerOfTheCurrentFigure) {
  kov::SetUiThread();
  ClearScreenList();
  auto* screen = new TForm(Application);
  std::unique_ptr<FigureList> figures;
  RegisterScreen("LADDER", figures, nullptr, screen);
  auto* figure = new TWinControl(screen);
  figure->SetName("LAD1");
  figure->SetParent(screen);
  CurrentForm = screen;
  CurrentFigure = figure;

  BuiltinBodyCall("WINLADDERZOOMOUT").Run();  // no viewer yet: nothing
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
  BuiltinBodyCall("WINLADDERCLEAR").Run();
  EXPECT_EQ(FindLadderViewer("LAD1"), nullptr);

  CurrentFigure = nullptr;
  CurrentForm = nullptr;
  ClearScreenList();
  delete screen;
}

}  // namespace
