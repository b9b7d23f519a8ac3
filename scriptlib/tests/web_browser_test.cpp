// Web browsers from compiled scripts on the headless model engine.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/controls/stdctrls.h"
#include "scriptlib/tests/support/object_script_fixture.h"
#include "scriptlib/builtins/services/web_browser.h"

namespace {

// Each test starts with a window figure named Browser1 whose EventProc points at handler_;
// WEBBROWSERCREATE takes that figure's place, so the tests compare the new browser's name,
// handler, parent and bounds with it.
class WebBrowserScript : public ObjectScriptTest {
 protected:
  // The placeholder: a named figure with a handler bound to it.
  void SetUp() override {
    ObjectScriptTest::SetUp();
    placeholder_ = PlaceFigure(fkWindow);
    placeholder_->SetName("Browser1");
    // Only the address of handler_ matters: the browser must end up holding this same pointer.
    placeholder_->EventProc = &handler_;
  }
  // A dynamic_cast to a reference throws std::bad_cast when the engine is not a ModelWebBackend,
  // so any factory a test installs must build a subclass of it, as FocusNotingBackend is.
  ModelWebBackend& Model(TWebBrowser* b) { return dynamic_cast<ModelWebBackend&>(b->Backend()); }
  void Expect(const std::string& source) {
    std::string error;
    // ASSERT_TRUE in a void helper returns only from the helper, so the calling test goes on after
    // a failed run.
    ASSERT_TRUE(Run("VAR H : INTEGER; N : STRING; BEGIN " + source + " END.", error)) << error;
  }
  // Only H is declared here, so failing sources must not use N; the error text is returned for
  // substring checks.
  std::string Fails(const std::string& source) {
    std::string error;
    EXPECT_FALSE(Run("VAR H : INTEGER; BEGIN " + source + " END.", error)) << source;
    return error;
  }

  TWinControl* placeholder_ = nullptr;
  int handler_ = 0;
};

TEST_F(WebBrowserScript, TheBrowserTakesThePlaceholdersNameAndHandlers) {
  Expect("H := WEBBROWSERCREATE; N := GETFIGNAME;");
  // Int gives the script's signed INTEGER; the cast turns it back into the uint32_t handle the
  // lookup takes.
  TWebBrowser* b = FindWebBrowser(static_cast<uint32_t>(Int("H")));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Str("N"), "Browser1");
  EXPECT_EQ(CurrentFigure, b);
  EXPECT_EQ(LastWebBrowser(), b);
  EXPECT_EQ(b->EventProc, &handler_);
  EXPECT_EQ(form_->FindComponent("Browser1"), b);
  EXPECT_EQ(b->Parent(), form_);
  EXPECT_EQ(b->BoundsRect(), TRect(10, 10, 210, 160));
}

TEST_F(WebBrowserScript, NavigationKeepsTheHistory) {
  Expect("H := WEBBROWSERCREATE; WEBNAVIGATE(H, 'file:///a.html'); WEBGOBACK(H); WEBGOFORWARD(H);");
  TWebBrowser* b = FindWebBrowser(static_cast<uint32_t>(Int("H")));
  ModelWebBackend& m = Model(b);
  // One page only: back and forward do nothing.
  EXPECT_EQ(m.Url(), "file:///a.html");
  EXPECT_EQ(m.Loads(), 1);

  // Each run starts with a fresh H, so the handle from the earlier run is written in as a literal;
  // the doubled quotes reach the browser as single ones.
  Expect("H := " + std::to_string(Int("H")) +
         "; WEBNAVIGATE(H, 'http://x/b?q=1&r=''2'''); WEBGOHOME(H); WEBGOBACK(H); WEBGOBACK(H);"
         " WEBGOFORWARD(H); WEBZOOM(H, 2); WEBSCROLLBY(H, 5, 30); WEBSCROLLBY(H, -10, 0); WEBSTOP(H);");
  // Back twice from about:home lands on a.html and forward returns to the second page, so the list
  // stays as it is while the current address is that page.
  EXPECT_EQ(m.History(), (std::vector<std::string>{"file:///a.html", "http://x/b?q=1&r='2'", "about:home"}));
  EXPECT_EQ(m.Url(), "http://x/b?q=1&r='2'");
  EXPECT_EQ(m.ZoomFactor(), 2.0);
  // Scrolling by 5 and then by -10 leaves 0, not -5: the horizontal offset does not go below zero.
  EXPECT_EQ(m.ScrollX(), 0);
  EXPECT_EQ(m.ScrollY(), 30);
  EXPECT_FALSE(m.Loading());

  // From the second page the first search replaces about:home; going back and searching again
  // replaces that forward entry once more, so three entries remain.
  Expect("H := " + std::to_string(Int("H")) + "; WEBSEARCH(H); WEBGOBACK(H); WEBGOSEARCH(H); WEBREFRESH(H);");
  EXPECT_EQ(m.History().back(), "about:search");
  EXPECT_EQ(m.History().size(), 3u);  // the forward page was dropped by the second search
}

// An engine that notes when its browser takes and loses the keyboard focus.
class FocusNotingBackend : public ModelWebBackend {
 public:
  // Only a reference is kept, so the vector must outlive the engine.
  explicit FocusNotingBackend(std::vector<bool>& told) : told_(told) {}
  void Focused(bool focused) override { told_.push_back(focused); }

 private:
  std::vector<bool>& told_;
};

TEST_F(WebBrowserScript, TheEngineFollowsTheFocusAndThePageHandsItOn) {
  std::vector<bool> told;
  // The factory is used when WEBBROWSERCREATE makes the browser's engine; it is cleared after the
  // run so that later browsers get the default model.
  SetWebBackendFactory([&](TWebBrowser&) { return std::make_unique<FocusNotingBackend>(told); });
  // Two tab-stop edits give the browser different next and previous controls in the tab order.
  for (int i = 0; i < 2; ++i) {
    auto* edit = new TEdit(form_);
    edit->SetParent(form_);
    edit->SetBounds(10, 200 + 30 * i, 100, 24);
    edit->TabStop = true;
  }
  Expect("H := WEBBROWSERCREATE; WEBNAVIGATE(H, 'file:///a.html');");
  SetWebBackendFactory(nullptr);
  TWebBrowser* b = FindWebBrowser(static_cast<uint32_t>(Int("H")));
  ASSERT_TRUE(b->Focused()) << "navigating gives the browser the focus";
  TWinControl* next = form_->FindNextControl(b, true, true);
  TWinControl* previous = form_->FindNextControl(b, false, true);
  ASSERT_TRUE(next && previous && next != previous);

  b->Perform(CM_EMBEDFOCUS, 1, 0);  // tabbed forward out of the page's last field
  EXPECT_TRUE(next->Focused());
  b->Perform(CM_EMBEDFOCUS, 0, 0);  // a click into the page
  EXPECT_TRUE(b->Focused());
  b->Perform(CM_EMBEDFOCUS, 2, 0);  // tabbed backward out of its first field
  EXPECT_TRUE(previous->Focused());
  // Each change reaches the engine in order: gained on navigating, lost to the next edit,
  // regained, lost to the previous one.
  EXPECT_EQ(told, (std::vector<bool>{true, false, true, false}));
}

TEST_F(WebBrowserScript, FailuresAndForeignHandlesAbortTheCall) {
  EXPECT_NE(Fails("H := WEBBROWSERCREATE; WEBREFRESH(H);").find("No page to reload"), std::string::npos);
  EXPECT_NE(Fails("H := WEBBROWSERCREATE; WEBNAVIGATE(H, '');").find("empty address"), std::string::npos);
  // Handles never issued, zero and negative ones included, are all refused with the same message.
  for (const char* call : {"WEBNAVIGATE(12345, 'a')", "WEBGOBACK(0)", "WEBZOOM(-1, 2)", "WEBSCROLLBY(7, 1, 1)"})
    EXPECT_NE(Fails(std::string(call) + ";").find("Invalid web browser handle"), std::string::npos) << call;
}

TEST_F(WebBrowserScript, AFreedBrowsersHandleIsRefused) {
  Expect("H := WEBBROWSERCREATE;");
  const auto handle = static_cast<uint32_t>(Int("H"));
  delete FindWebBrowser(handle);
  // CurrentFigure would still point at the freed browser.
  CurrentFigure = nullptr;
  EXPECT_EQ(FindWebBrowser(handle), nullptr);
  EXPECT_EQ(LastWebBrowser(), nullptr);
  // Without a current figure nothing is replaced.
  Expect("H := WEBBROWSERCREATE;");
  // With no figure to replace, creation gives the handle 0.
  EXPECT_EQ(Int("H"), 0);
}

}  // namespace
