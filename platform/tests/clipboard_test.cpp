/*
 * These tests drive an emulated clipboard together with its memory-block helpers, and also the
 * per-window caret. Text is placed with ClipboardSetAsHandle or SetClipboardData and read back
 * through WideTextOfBlock and AnsiTextOfBlock. Only one owner may hold the clipboard open at a
 * time. Registered format names give their own ids, and EmptyClipboard releases the blocks the
 * clipboard took. An installed ClipboardProvider is told of each text that is set and can supply
 * text from outside, which then replaces both text forms.
 */
#include "platform/events/clipboard.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/controls/caret.h"
#include "platform/events/messages.h"

namespace {

class ClipboardTest : public ::testing::Test {
 protected:
  // Clipboard state is reset before each test so contents and owners from another test cannot leak
  // in.
  void SetUp() override { kov::ResetClipboardForTests(); }
  void TearDown() override {
    // The provider is detached first because test providers, like the one in
    // ProviderSharesTextWithOtherPrograms, are locals that end with the test.
    kov::SetClipboardProvider(nullptr);
    kov::ResetClipboardForTests();
  }
  // Copies n bytes into a new moveable block and leaves it unlocked; the caller owns the handle
  // until the clipboard accepts it.
  static HGLOBAL Block(const void* bytes, size_t n) {
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(n));
    std::memcpy(GlobalLock(h), bytes, n);
    GlobalUnlock(h);
    return h;
  }
  // Counts the terminating zero and two bytes per unit, so u"x" gives a 4-byte block, as checked
  // in OneOwnerAtATime.
  static HGLOBAL Wide(const std::u16string& s) { return Block(s.c_str(), (s.size() + 1) * 2); }
};

TEST_F(ClipboardTest, WideTextComesBackAndIsOfferedAsEightBit) {
  // Only the wide form is set here, yet the 8-bit form is offered as well.
  kov::ClipboardSetAsHandle(CF_UNICODETEXT, Wide(u"Ωé€ 日本"));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  ASSERT_TRUE(OpenClipboard(0));
  EXPECT_EQ(kov::WideTextOfBlock(GetClipboardData(CF_UNICODETEXT)), u"Ωé€ 日本");
  EXPECT_EQ(kov::AnsiTextOfBlock(GetClipboardData(CF_TEXT)), "?\xE9\x80 ??");
  // Setting 8-bit text anew replaces the converted copy.
  SetClipboardData(CF_TEXT, Block("new", 4));
  EXPECT_EQ(kov::AnsiTextOfBlock(GetClipboardData(CF_TEXT)), "new");
  // Replacing the 8-bit text leaves the wide text that was set earlier untouched.
  EXPECT_EQ(kov::WideTextOfBlock(GetClipboardData(CF_UNICODETEXT)), u"Ωé€ 日本");
  CloseClipboard();
}

TEST_F(ClipboardTest, OneOwnerAtATime) {
  ASSERT_TRUE(OpenClipboard(5));
  // While owner 5 has it open, a second owner is refused.
  EXPECT_FALSE(OpenClipboard(6));
  const HGLOBAL h = Wide(u"x");
  // A set on behalf of a non-owner throws and does not take the block.
  EXPECT_THROW(kov::ClipboardSetAsHandle(CF_UNICODETEXT, h, 6), EClipboardError);
  EXPECT_EQ(GlobalSize(h), 4u);  // the caller still has it
  EXPECT_TRUE(CloseClipboard());
  // Closing succeeds only once per open.
  EXPECT_FALSE(CloseClipboard());
  EXPECT_EQ(SetClipboardData(CF_TEXT, h), 0u);  // not open
  // GlobalFree returns 0 when it frees the block and returns the handle itself once the handle no
  // longer names a block.
  EXPECT_EQ(GlobalFree(h), 0u);
  EXPECT_EQ(GlobalFree(h), h);
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalLock(h), nullptr);
}

TEST_F(ClipboardTest, BlocksWithoutAZeroAreReadToTheirSize) {
  const HGLOBAL odd = Block("\x41\x00\x42", 3);  // one whole unit and a half
  // The three bytes hold one full two-byte unit, and the leftover byte is dropped.
  EXPECT_EQ(kov::WideTextOfBlock(odd), u"A");
  const HGLOBAL ansi = Block("abc", 3);
  EXPECT_EQ(kov::AnsiTextOfBlock(ansi), "abc");
  EXPECT_EQ(kov::WideTextOfBlock(0x1234), u"");
  GlobalFree(odd);
  GlobalFree(ansi);
}

TEST_F(ClipboardTest, NamedFormatsAndEmptying) {
  const UINT rich = RegisterClipboardFormat("Rich Text Format");
  // Registered ids start at 0xC000, and names match regardless of case; the empty name is refused
  // with 0.
  EXPECT_GE(rich, 0xC000u);
  EXPECT_EQ(RegisterClipboardFormat("RICH TEXT FORMAT"), rich);
  EXPECT_NE(RegisterClipboardFormat("Other"), rich);
  EXPECT_EQ(RegisterClipboardFormat(""), 0u);
  // The block count is taken here so the final check proves EmptyClipboard released the block
  // handed over below.
  const size_t before = kov::GlobalBlockCount();
  kov::ClipboardSetAsHandle(rich, Block("{\\rtf}", 7));
  EXPECT_TRUE(IsClipboardFormatAvailable(rich));
  // A registered format does not make text available.
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  ASSERT_TRUE(OpenClipboard(0));
  EXPECT_EQ(GetClipboardData(CF_TEXT), 0u);
  EmptyClipboard();
  CloseClipboard();
  EXPECT_FALSE(IsClipboardFormatAvailable(rich));
  EXPECT_EQ(kov::GlobalBlockCount(), before);
}

TEST_F(ClipboardTest, ProviderSharesTextWithOtherPrograms) {
  struct Fake : kov::ClipboardProvider {
    void Put(const std::u16string& t) override { put.push_back(t); }
    // Hands out the outside text once, then reports nothing until the test sets it again.
    std::optional<std::u16string> Get() override { return std::exchange(outside, std::nullopt); }
    std::vector<std::u16string> put;
    std::optional<std::u16string> outside;
  } fake;
  kov::SetClipboardProvider(&fake);
  kov::ClipboardSetAsHandle(CF_TEXT, Block("mine", 5));
  // Put receives the set text as UTF-16 even though it was set in the 8-bit form.
  EXPECT_EQ(fake.put, (std::vector<std::u16string>{u"mine"}));
  // Opening to read changes nothing, so nothing is put.
  ASSERT_TRUE(OpenClipboard(0));
  CloseClipboard();
  EXPECT_EQ(fake.put.size(), 1u);
  fake.outside = u"theirs";
  ASSERT_TRUE(OpenClipboard(0));
  // Text from the provider replaces the clipboard's own and is served in both forms.
  EXPECT_EQ(kov::WideTextOfBlock(GetClipboardData(CF_UNICODETEXT)), u"theirs");
  EXPECT_EQ(kov::AnsiTextOfBlock(GetClipboardData(CF_TEXT)), "theirs");
  CloseClipboard();
}

// A window that only ties a handle to itself for its lifetime and ignores every message.
class RecordingWindow : public MessageTarget {
 public:
  RecordingWindow() { h = CreateWindowHandle(this); }
  ~RecordingWindow() override { DestroyWindowHandle(h); }
  void WindowProcedure(TMessage&) override {}
  HWND h = 0;
};

TEST(Caret, OnePerWindowHiddenUntilShown) {
  kov::SetUiThread();
  RecordingWindow a, b;
  // A handle that names neither window gets no caret.
  EXPECT_FALSE(CreateCaret(0x99, 0, 2, 10));
  EXPECT_FALSE(ShowCaret(a.h));
  ASSERT_TRUE(CreateCaret(a.h, 0, 2, 14));
  ASSERT_TRUE(CreateCaret(b.h, 0, 8, 14));
  // A new caret starts hidden.
  EXPECT_FALSE(kov::WindowCaret(a.h)->Shown());
  EXPECT_TRUE(ShowCaret(a.h));
  EXPECT_FALSE(ShowCaret(a.h));  // already shown
  EXPECT_TRUE(kov::WindowCaret(a.h)->Shown());
  EXPECT_TRUE(HideCaret(a.h));
  // Hides are counted, so after two hides a single show leaves the caret hidden.
  EXPECT_TRUE(HideCaret(a.h));
  EXPECT_TRUE(ShowCaret(a.h));
  EXPECT_FALSE(kov::WindowCaret(a.h)->Shown());  // hidden twice, shown once
  EXPECT_TRUE(SetCaretPos(a.h, 7, 21));
  TPoint p;
  ASSERT_TRUE(GetCaretPos(a.h, &p));
  EXPECT_EQ(p, (TPoint{7, 21}));
  EXPECT_EQ(kov::WindowCaret(b.h)->width, 8);
  // The second caret keeps its own width and starts at the origin.
  EXPECT_EQ(kov::WindowCaret(b.h)->pos, (TPoint{}));
  EXPECT_TRUE(DestroyCaret(a.h));
  EXPECT_FALSE(kov::WindowCaret(a.h).has_value());
  // After DestroyCaret the window has no caret, so moving it fails.
  EXPECT_FALSE(SetCaretPos(a.h, 1, 1));
  EXPECT_TRUE(DestroyCaret(b.h));
}

}  // namespace
