/*
 * Drives the application loop, modal loops, closing, scrolling, idle stepping and the Screen's
 * records through the headless backend from ui_fixture. Tests that block in Run or ShowModal are
 * steered by the Loop fixture's script, which the idle handler advances one step per pass. Other
 * tests pump messages directly. Through hb_ a test injects clicks, sets monitors, counts waits and
 * reads what bounds and visibility the backend was told.
 */
#include "platform/controls/forms.h"

#include <gtest/gtest.h>

#include "support/ui_fixture.h"

namespace {

// Runs scripted steps from the application's idle handler, one per idle pass,
// so that code blocked in Run or a modal loop can be driven. When the script
// runs out it terminates the application, so a broken loop cannot hang a test.
class Loop : public UiTest {
 protected:
  // A later Script in the same test replaces the list and resets next_ but not overrun_, so all
  // scripts of one test share the 1000-pass allowance.
  void Script(std::vector<std::function<void()>> steps) {
    steps_ = std::move(steps);
    next_ = 0;
    Application->OnIdle = [this](TObject*, bool& done) {
      done = false;  // never wait: the script is the only input
      if (next_ < steps_.size()) {
        steps_[next_++]();
      } else if (++overrun_ > 1000) {
        Application->SetTerminated(true);
      }
    };
  }
  std::vector<std::function<void()>> steps_;
  size_t next_ = 0;
  int overrun_ = 0;
};

TEST_F(Loop, RunShowsTheMainFormAndEndsOnQuit) {
  TForm* main;
  Application->CreateForm(main);
  // The first CreateForm becomes the main form; a second never replaces it.
  EXPECT_EQ(Application->MainForm(), main) << "the first form created is the main form";
  TForm* second;
  Application->CreateForm(second);
  EXPECT_EQ(Application->MainForm(), main);
  bool shownWhileRunning = false;
  Script({[&] {
    shownWhileRunning = main->Visible() && Application->Running();
    PostQuitMessage(0);
  }});
  // Run shows the main form, and PostQuitMessage ends the loop with Terminated set and the second
  // form never shown.
  Application->Run();
  EXPECT_TRUE(shownWhileRunning);
  EXPECT_TRUE(Application->Terminated());
  EXPECT_FALSE(Application->Running());
  EXPECT_FALSE(second->Visible());
}

TEST_F(Loop, RunWithoutAMainFormReturnsAtOnce) {
  // With no main form Run returns without setting Terminated.
  Application->Run();
  EXPECT_FALSE(Application->Terminated());
}

TEST_F(Loop, TerminateAsksTheTerminateProceduresFirst) {
  TForm* main;
  Application->CreateForm(main);
  int asked = 0;
  bool allow = false;
  Application->AddTerminateProc([&] {
    ++asked;
    return allow;
  });
  bool stillRunning = false;
  // A terminate procedure that returns false cancels Terminate, so the first call leaves the loop
  // running, the second ends it, and each call asks once.
  Script({[&] { Application->Terminate(); },
          [&] {
            stillRunning = !Application->Terminated();
            allow = true;
            Application->Terminate();
          }});
  Application->Run();
  EXPECT_TRUE(stillRunning) << "a refusing procedure keeps the program running";
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(Loop, NestedModalLoopsReturnTheirOwnResults) {
  TForm* main = MakeForm(0, 0, 300, 200);
  auto* a = new TForm(Application);
  auto* b = new TForm(Application);
  a->SetBounds(10, 10, 100, 100);
  b->SetBounds(400, 300, 100, 100);
  TModalResult inner = -1;
  bool mainDisabled = false, aDisabledUnderB = false, bActive = false;
  // Each step runs from the idle handler of the innermost loop running then, so the second step
  // runs inside b's loop.
  Script({
      [&] {  // inside a's loop
        mainDisabled = !main->Enabled();
        inner = b->ShowModal();
      },
      [&] {  // inside b's loop
        aDisabledUnderB = !a->Enabled();
        bActive = Screen->ActiveForm() == b;
        b->ModalResult = mrOk;
      },
      [&] { a->ModalResult = mrYes; },
  });
  // Each ShowModal returns its own ModalResult. Afterwards main is enabled and active again, both
  // dialogs are hidden, and fsModal is cleared.
  EXPECT_EQ(a->ShowModal(), mrYes);
  EXPECT_EQ(inner, mrOk);
  EXPECT_TRUE(mainDisabled);
  EXPECT_TRUE(aDisabledUnderB);
  EXPECT_TRUE(bActive);
  EXPECT_FALSE(a->Visible());
  EXPECT_FALSE(b->Visible());
  EXPECT_TRUE(main->Enabled()) << "re-enabled after the loop";
  EXPECT_EQ(Screen->ActiveForm(), main) << "the window active before is active again";
  EXPECT_EQ(a->FormState & fsModal, 0u);
}

TEST_F(Loop, TerminateInsideANestedModalLoopEndsEveryLoop) {
  TForm* main;
  Application->CreateForm(main);
  auto* a = new TForm(Application);
  auto* b = new TForm(Application);
  TModalResult ra = -1, rb = -1;
  // Terminate from b's loop ends b, then a, each with mrCancel, then Run itself.
  Script({
      [&] { ra = a->ShowModal(); },
      [&] { rb = b->ShowModal(); },
      [&] { Application->Terminate(); },
  });
  Application->Run();
  EXPECT_EQ(rb, mrCancel);
  EXPECT_EQ(ra, mrCancel);
  EXPECT_TRUE(Application->Terminated());
  EXPECT_EQ(next_, 3u) << "nothing ran after the terminate";
}

TEST_F(Loop, ModalCloseQueryCanRefuseAndAHiddenModalFormEndsItsLoop) {
  MakeForm(0, 0, 300, 200);
  auto* a = new TForm(Application);
  bool allow = false;
  int queries = 0;
  a->OnCloseQuery = [&](TObject*, bool& can) {
    ++queries;
    can = allow;
  };
  bool stayedOpen = false;
  // Close on a modal form sets mrCancel, and the loop asks OnCloseQuery before ending; a refusal
  // resets ModalResult to mrNone, so two queries run in all.
  Script({
      [&] { a->Close(); },  // a modal form's close only sets mrCancel...
      [&] {
        stayedOpen = a->Visible() && a->ModalResult == mrNone;  // ...which the refused query undid
        allow = true;
        a->ModalResult = mrOk;
      },
  });
  EXPECT_EQ(a->ShowModal(), mrOk);
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(queries, 2);

  // Hidden without a result: the loop ends instead of leaving every window disabled.
  Script({[&] { a->Hide(); }});
  // Hiding a modal form without a result ends its loop, and ShowModal returns mrNone.
  EXPECT_EQ(a->ShowModal(), mrNone);
  EXPECT_EQ(next_, 1u);

  a->Show();
  EXPECT_THROW(a->ShowModal(), EInvalidOperation) << "a visible form cannot go modal";
}

TEST_F(Loop, InputToOtherFormsIsDroppedDuringAModalLoop) {
  TForm* main = MakeForm(0, 0, 300, 200);
  int mainClicks = 0, dlgClicks = 0;
  main->OnClick = [&](TObject*) { ++mainClicks; };
  auto* dlg = new TForm(Application);
  dlg->SetBounds(400, 300, 100, 100);
  dlg->OnClick = [&](TObject*) { ++dlgClicks; };
  Script({
      [&] {
        // Both clicks go in one step; only the dialog's reaches a handler while the loop runs.
        hb_.Click(main->Handle(), 10, 10);
        hb_.Click(dlg->Handle(), 10, 10);
      },
      [&] { dlg->ModalResult = mrOk; },
  });
  dlg->ShowModal();
  EXPECT_EQ(mainClicks, 0);
  EXPECT_EQ(dlgClicks, 1);
  hb_.Click(main->Handle(), 10, 10);
  // The queued click is handled now that main is enabled again.
  Pump();
  EXPECT_EQ(mainClicks, 1) << "enabled again afterwards";
}

TEST_F(Loop, ModalFormFreedInsideItsOwnLoopDoesNotCrash) {
  MakeForm(0, 0, 300, 200);
  auto* a = new TForm(Application);
  // caFree in OnClose frees a form that is still inside its own modal loop.
  a->OnClose = [](TObject*, TCloseAction& act) { act = caFree; };
  Script({[&] { a->ModalResult = mrOk; }});
  EXPECT_EQ(a->ShowModal(), mrOk);
  const HWND h = a->Handle();
  // The window is destroyed only once the queued messages are handled, so ShowModal can still
  // return safely.
  EXPECT_TRUE(IsWindow(h)) << "freed only once the queued messages are handled";
  Pump();
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(Loop, TheHeadlessWaitLetsATestDriveABlockingModalLoop) {
  MakeForm(0, 0, 300, 200);
  auto* dlg = new TForm(Application);
  dlg->SetBounds(100, 100, 200, 100);
  auto* ok = new TWinControl(dlg);
  ok->SetParent(dlg);
  ok->SetBounds(10, 10, 80, 30);
  ok->OnClick = [&](TObject*) { dlg->ModalResult = mrOk; };
  int blocked = 0;
  // Called when the loop would wait for input; the first call clicks at 20,20 in the dialog, which
  // falls on the button at 10..90 by 10..40.
  hb_.OnWouldBlock = [&] {
    // The loop has nothing left to do: the user clicks the button.
    if (++blocked == 1) hb_.Click(dlg->Handle(), 20, 20);
    return true;
  };
  const TModalResult r = dlg->ShowModal();
  hb_.OnWouldBlock = nullptr;
  EXPECT_EQ(r, mrOk);
  EXPECT_GE(blocked, 1);
}

// ---- closing ---------------------------------------------------------------------

TEST_F(Loop, CloseFollowsTheQueryAndTheAction) {
  TForm* f = nullptr;
  struct Case {
    const char* what;
    bool query;
    TCloseAction action;
    bool visibleAfter;
    bool freed;
  } cases[] = {
      {"query refuses", false, caHide, true, false},
      {"action none", true, caNone, true, false},
      {"action hide", true, caHide, false, false},
      {"action free", true, caFree, false, true},
  };
  // A fresh form for each case; the query decides whether OnClose runs at all, and OnClose's
  // action then hides, keeps or frees the form.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f = MakeForm(0, 0, 100, 100);
    int closes = 0;
    f->OnCloseQuery = [&](TObject*, bool& can) { can = c.query; };
    f->OnClose = [&](TObject*, TCloseAction& a) {
      ++closes;
      EXPECT_EQ(a, caHide) << "the action starts as hide";
      a = c.action;
    };
    const HWND h = f->Handle();
    PostMessage(h, WM_CLOSE, 0, 0);  // the window's close goes through Close
    Pump();
    EXPECT_EQ(closes, c.query ? 1 : 0);
    EXPECT_EQ(!IsWindow(h), c.freed);
    if (!c.freed) {
      EXPECT_EQ(f->Visible(), c.visibleAfter);
    }
  }
}

TEST_F(Loop, ClosingTheMainFormTerminatesTheApplication) {
  TForm* main;
  Application->CreateForm(main);
  // Closing the main form ends Run, so the single step is the last.
  Script({[&] { main->Close(); }});
  Application->Run();
  EXPECT_TRUE(Application->Terminated());
  EXPECT_EQ(next_, 1u);
}

TEST_F(Loop, AFormScrollsItsChildrenWithinTheirExtent) {
  TForm* f = MakeForm(0, 0, 100, 100);
  auto* c = new TWinControl(f);
  c->SetParent(f);
  // The extent is the lowest child edge, 170; with a client height of 100 the largest position is
  // 70, and the child's top moves to 150 - 70 = 80.
  c->SetBounds(50, 150, 20, 20);  // bottom edge at 170
  f->VertScrollBar.SetPosition(1000);
  EXPECT_EQ(f->VertScrollBar.Position(), 70) << "clamped to the extent minus the client height";
  EXPECT_EQ(c->Top(), 80);
  f->HorzScrollBar.SetPosition(5);
  EXPECT_EQ(f->HorzScrollBar.Position(), 0) << "nothing to scroll sideways";
  f->VertScrollBar.SetPosition(0);
  EXPECT_EQ(c->Top(), 150);
  // One line step scrolls 8 pixels here, so the child moves from 150 to 142.
  SendMessage(f->Handle(), WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(f->VertScrollBar.Position(), 8);
  EXPECT_EQ(c->Top(), 142);
  f->VertScrollBar.SetPosition(0);
  // ScrollInView scrolls just far enough to bring the child's bottom to the client's bottom edge.
  f->ScrollInView(c);
  EXPECT_EQ(c->Top() + c->Height(), 100) << "just inside the bottom edge";
}

// ---- stepping, screen ------------------------------------------------------------

TEST_F(Loop, StepNeverBlocks) {
  TForm* f = MakeForm(0, 0, 100, 100);
  Pump();
  int idles = 0;
  // Step handles one message, or else runs idle once without waiting, even though OnIdle says it
  // is done; the backend's wait count shows no wait.
  Application->OnIdle = [&](TObject*, bool& done) {
    ++idles;
    done = true;  // would make the blocking idle step wait
  };
  const int waits = hb_.WaitCount();
  EXPECT_FALSE(Application->Step());
  EXPECT_FALSE(Application->Step());
  EXPECT_EQ(idles, 2);
  EXPECT_EQ(hb_.WaitCount(), waits);
  PostMessage(f->Handle(), WM_USER, 0, 0);
  // With a message queued, Step handles it and skips idle.
  EXPECT_TRUE(Application->Step());
  EXPECT_EQ(idles, 2);
}

TEST_F(Loop, ScreenKeepsFormsActiveFormAndMonitors) {
  const int before = Screen->FormCount();
  TForm* a = MakeForm(0, 0, 100, 100);
  TForm* b = MakeForm(50, 50, 100, 100);
  EXPECT_EQ(Screen->FormCount(), before + 2);
  // Showing a form activates it, and FormAtPoint finds the frontmost form at the point.
  EXPECT_EQ(Screen->ActiveForm(), b) << "showing activates";
  EXPECT_EQ(Screen->FormAtPoint(TPoint{60, 60}), b) << "the form in front";
  a->BringToFront();
  EXPECT_EQ(Screen->ActiveForm(), a);
  EXPECT_EQ(Screen->FormAtPoint(TPoint{60, 60}), a);
  b->Hide();
  EXPECT_FALSE(hb_.IsShown(b->Handle()));
  EXPECT_TRUE(hb_.IsShown(a->Handle()));
  a->Hide();
  // Once no form is visible, there is no active form.
  EXPECT_EQ(Screen->ActiveForm(), nullptr) << "no visible form left";
  delete b;
  EXPECT_EQ(Screen->FormCount(), before + 1);

  auto* centred = new TForm(Application);
  centred->SetBounds(0, 0, 200, 100);
  centred->Position = poScreenCenter;
  centred->Show();
  // The 200 x 100 form is centred on 1024 x 768: left (1024 - 200) / 2 = 412, top (768 - 100) / 2
  // = 334.
  EXPECT_EQ(centred->BoundsRect(), (TRect{412, 334, 612, 434})) << "centred on the 1024 x 768 screen when first shown";
  EXPECT_EQ(hb_.Bounds(centred->Handle()), centred->BoundsRect()) << "the backend was told";

  hb_.SetMonitors({TRect{0, 0, 1920, 1080}, TRect{1920, 0, 3200, 1024}});
  EXPECT_EQ(Screen->MonitorCount(), 2);
  EXPECT_EQ(Screen->Monitors(1).Left(), 1920);
  EXPECT_FALSE(Screen->Monitors(1).Primary);
  // Any index out of range, above or below, gives the primary monitor.
  EXPECT_EQ(Screen->Monitors(7).MonitorNum, 0) << "out of range gives the primary";
  EXPECT_EQ(Screen->Monitors(-1).MonitorNum, 0);
  // The desktop is the union of both monitors: 0..3200 wide, 0..1080 high.
  EXPECT_EQ(Screen->DesktopRect(), (TRect{0, 0, 3200, 1080}));
}

}  // namespace
