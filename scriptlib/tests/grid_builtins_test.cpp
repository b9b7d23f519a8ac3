// A compiled script reaches the current-grid operations through their
// registered rows.
#include <gtest/gtest.h>

#include "objects/grid/gridapi.h"
#include "platform/clock.h"
#include "platform/forms.h"
#include "platform/messages.h"
#include "runtime/sysvars.h"
#include "scriptlib/loader.h"
#include "scriptlib/tests/support/compiled_script.h"

namespace {

class GridBuiltinsScript : public ::testing::Test {
 protected:
  void SetUp() override {
    kov::SetUiThread();
    ResetSystemVariables();
    GridList().clear();
    GridDisplayEnabled = true;
    form_ = new TForm(Application);
    form_->SetBounds(0, 0, 400, 300);
    form_->Show();
    auto* placeholder = new TWinControl(form_);
    placeholder->SetParent(form_);
    placeholder->SetName("Table");
    placeholder->SetBounds(0, 0, 300, 200);
    CurrentForm = form_;
    CurrentFigure = placeholder;
    SystemVars.START_SCEN = 1;
  }
  void TearDown() override {
    loader_.reset();
    CurrentFigure = nullptr;
    CurrentForm = nullptr;
    delete form_;
    GridList().clear();
    GridDisplayEnabled = true;
    ResetSystemVariables();
  }
  bool Run(const std::string& source, std::string& error) {
    if (!script_.Compile(source, error, "G")) return false;
    loader_ = std::make_unique<ScriptLoader>();
    return script_.Run(*loader_, error, "G");
  }
  bool Bool(const std::string& name) { return *script_.Address(name) != 0; }

  FakeClock clock_;
  ScopedClock useClock_{clock_};
  CompiledScript script_;
  std::unique_ptr<ScriptLoader> loader_;
  TForm* form_ = nullptr;
};

TEST_F(GridBuiltinsScript, TheRowsReachTheCurrentGrid) {
  std::string error;
  ASSERT_TRUE(Run("VAR G, H, K, T, C, R : INTEGER; M1, M2, CH1, CH2 : BOOLEAN;\n"
                  "BEGIN\n"
                  "  G := CUSTOMGRID(4, 6, 1, 1);\n"
                  "  GSETROWCOUNT(40);\n"
                  "  GSETROWHEIGHT(2, 30);\n"
                  "  H := GGETROWHEIGHT(2);\n"
                  "  M1 := GDEPLACEFOCUS;\n"
                  "  M2 := GDEPLACEFOCUS;\n"
                  "  GSETCELLCOLOR(2, 3, 255);\n"
                  "  K := GGETCELLCOLOR(2, 3);\n"
                  "  CH1 := GCELLCHANGE;\n"
                  "  CH2 := GCELLCHANGE;\n"
                  "  GSETTOPROW(7);\n"
                  "  T := GGETTOPROW;\n"
                  "  C := 99; R := 99;\n"
                  "  FLYINGCELLS(C, R);\n"
                  "  GDEVALIDEDIT;\n"
                  "  GSETUNICODE(TRUE);\n"
                  "  GENABLEDISPLAY(FALSE);\n"
                  "END.\n",
                  error))
      << error;
  ASSERT_EQ(GridList().size(), 1u);
  TZkGrid* g = GridList().front();
  EXPECT_EQ(static_cast<uint32_t>(script_.Int("G")), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g)));
  EXPECT_EQ(CurrentFigure, g);
  EXPECT_EQ(g->RowCount(), 40);
  EXPECT_EQ(script_.Int("H"), 30);
  EXPECT_TRUE(Bool("M1"));
  EXPECT_FALSE(Bool("M2"));
  EXPECT_EQ(script_.Int("K"), 255);
  EXPECT_TRUE(Bool("CH1"));
  EXPECT_FALSE(Bool("CH2"));
  EXPECT_EQ(script_.Int("T"), 7);
  EXPECT_EQ(g->CellAt(0, 0), (TGridCoord{script_.Int("C"), script_.Int("R")}));
  EXPECT_TRUE(g->Options & goEditorLock);
  EXPECT_TRUE(g->UnicodeEditing);
  EXPECT_FALSE(GridDisplayEnabled);
}

TEST_F(GridBuiltinsScript, WithoutAGridTheRowsDoNothing) {
  SystemVars.START_SCEN = 0;
  std::string error;
  ASSERT_TRUE(Run("VAR G, W, C, R : INTEGER; M : BOOLEAN;\n"
                  "BEGIN\n"
                  "  G := CUSTOMGRID(4, 6, 1, 1);\n"
                  "  W := GGETCOLWIDTH(1);\n"
                  "  M := GDEPLACEFOCUS;\n"
                  "  C := 5; R := 6;\n"
                  "  FLYINGCELLS(C, R);\n"
                  "  GSETCOL(2);\n"
                  "END.\n",
                  error))
      << error;
  EXPECT_EQ(script_.Int("G"), 0);
  EXPECT_EQ(script_.Int("W"), 0);
  EXPECT_FALSE(Bool("M"));
  EXPECT_EQ(script_.Int("C"), 5);
  EXPECT_EQ(script_.Int("R"), 6);
  EXPECT_TRUE(GridList().empty());
}

}  // namespace
