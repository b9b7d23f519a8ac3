/*
 * Turns the page-control figure into a tabbed control with one page per entry of Captions, built
 * the first time Cycle, Start or VarSearch runs while PagesPending is set. BuildPageControl copies
 * the placeholder's look. ApplyTabSettings then sets tab position, lines and style, and
 * RebuildPages matches the pages to Captions by adding missing pages and deleting surplus ones.
 * Captions holds the translated texts shown, and UntranslatedCaptions holds the texts of the
 * screen file: Save writes the untranslated ones and Load fills both. The designer edits settings
 * through Get/SetProperty and edits the captions through an exchange file.
 */
#include "objects/pages/pagecontrol.h"

#include <charconv>

#include "objects/common/objstream.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/system/streams.h"
#include "runtime/stores/dictionary.h"
#include "runtime/api/figureapi.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/screens/screenlist.h"

const ComponentClass kPageControlClass{"PageControl", &NewComponent<PageControl>};

// Registered as "PageControl" in unit "CPAge" as a window kind, made through kPageControlClass.
void RegisterPageObjects() { RegisterObjectClass("PageControl", "CPAge", fkWindow, &kPageControlClass); }

namespace {

// Indexed by TabStyle, 0 to 2.
const char* const kStyleNames[] = {"Tabs", "Buttons", "FlatButtons"};

const char* TrueFalse(uint8_t b) { return b ? "True" : "False"; }

// A designer text cut to the room the caller has (no limit below 0).
void Put(std::string& out, std::string_view text, int32_t max) {
  // Example: a max of 3 turns "Orientation" into "Ori"; a max of -1 keeps the whole text.
  out.assign(text.substr(0, max >= 0 ? static_cast<size_t>(max) : text.size()));
}

// Same count and order as the input, with each text passed through TranslateText.
std::vector<std::u16string> Translated(const std::vector<std::u16string>& texts) {
  std::vector<std::u16string> out;
  for (const std::u16string& t : texts) out.push_back(TranslateText(t));
  return out;
}

}  // namespace

// ---- the control ----------------------------------------------------------------

void PageControl::Cycle() {
  if (!PagesPending) return;
  // The fill color is set to clBtnFace through figapi only when a build is due, before the control
  // is made.
  figapi::SetFillColor(static_cast<int32_t>(clBtnFace));
  BuildPageControl();
}

void PageControl::Start() {
  Component::Start();
  Cycle();
}

void PageControl::VarSearch() {
  // The designer would enable the control by a figure byte this run time
  // does not have; the control stays as it is.
  Cycle();
}

void PageControl::BuildPageControl() {
  BuildControl(
      pages_, PagesPending,
      [](TPageControl& pc, TControl& placeholder) {
        // Its tabs draw no focus: Tab goes past it to the controls of the page.
        pc.TabStop = false;
        // The font color comes from the placeholder's Color, and the fill from its FillColor.
        pc.Font.Color = placeholder.Color;
        pc.FillColor = placeholder.FillColor;
        pc.ObjKind = placeholder.ObjKind;
      },
      [&](TPageControl&) {
        // Tab settings are applied first, then the pages.
        ApplyTabSettings();
        RebuildPages();
      });
}

void PageControl::ApplyTabSettings() {
  TPageControl* pc = pages_.get();
  if (!pc) return;
  pc->SetTabPosition(TabsOnTop ? tpTop : tpBottom);
  pc->SetMultiLine(MultiLine != 0);
  pc->ScrollOpposite = ScrollOpposite != 0;
  // Any TabStyle above 1 gives flat buttons.
  pc->SetStyle(TabStyle == 0 ? tsTabs : TabStyle == 1 ? tsButtons : tsFlatButtons);
}

void PageControl::RebuildPages() {
  TPageControl* pc = pages_.get();
  // Next, surplus pages are deleted from the end; each delete lowers PageCount, which ends the
  // loop.
  if (!pc) return;
  while (pc->PageCount() > static_cast<int>(Captions.size())) delete pc->Pages(pc->PageCount() - 1);
  for (size_t i = 0; i < Captions.size(); ++i) {
    const int index = static_cast<int>(i);
    TTabSheet* page = pc->Pages(index);
    if (!page) {
      page = new TTabSheet(pc);
      try {
        // Example: a control named "PC1" names its third page "PC1_S2", the name that figures of
        // the screen use to find their page.
        page->SetName(pc->Name() + "_S" + std::to_string(i));
      } catch (const EComponentError&) {
        // A control without a usable name has pages without names.
      }
      page->FillColor = pc->FillColor;
      page->Color = pc->FillColor;
      // Page i shows tab image i, so images added with AddTabImage line up with the pages in
      // order.
      page->ImageIndex = index;
      page->SetPageControl(pc);
      page->SetPageIndex(index);
    }
    // When UntranslatedCaptions is shorter, the shown caption stands in as the untranslated text.
    page->UntranslatedCaption = i < UntranslatedCaptions.size() ? UntranslatedCaptions[i] : Captions[i];
    // Existing pages keep their objects and only get their caption again.
    page->SetCaption(Captions[i]);
  }
}

// ---- operations -------------------------------------------------------------------

int32_t PageControl::GetTabIndex() const { return pages_ ? pages_->ActivePageIndex() : -1; }

void PageControl::SetTabIndex(int32_t n) {
  if (pages_) pages_->SetActivePageIndex(n);
}

void PageControl::SetTabCaption(int32_t n, const std::u16string& text) {
  TTabSheet* page = pages_ ? pages_->Pages(n) : nullptr;
  if (!page) return;
  // The given text is both shown and kept as the untranslated caption, so a later Relabel
  // translates it.
  page->UntranslatedCaption = text;
  page->SetCaption(text);
}

std::u16string PageControl::GetTabCaption(int32_t n) const {
  TTabSheet* page = pages_ ? pages_->Pages(n) : nullptr;
  return page ? page->Caption() : std::u16string();
}

int32_t PageControl::GetPageCount() const { return pages_ ? pages_->PageCount() : 0; }

bool PageControl::AddTabImage(const TBitmap& bitmap, TColor maskColor) {
  TPageControl* pc = pages_.get();
  if (!pc || bitmap.Empty()) return false;
  TImageList* images = pc->Images();
  if (!images) {
    images = new TImageList(pc, bitmap.Width(), bitmap.Height());
    pc->SetImages(images);
  }
  // AddMasked gives a negative index on failure.
  const bool added = images->AddMasked(bitmap, maskColor) >= 0;
  // The control is laid out again after every attempt, whether the image was added or not.
  pc->Relayout();
  return added;
}

void PageControl::Relabel() {
  if (!pages_) return;
  for (int i = 0; i < pages_->PageCount(); ++i) {
    TTabSheet* page = pages_->Pages(i);
    // Each page's own UntranslatedCaption is translated, so captions set by SetTabCaption also
    // follow a language switch.
    page->SetCaption(TranslateText(page->UntranslatedCaption));
  }
}

// ---- screen stream ------------------------------------------------------------------

void PageControl::Save(ScreenStream& stream) {
  // Layout written: the on-top byte, an int16 0 marker, the style byte, the caption count, the
  // captions, then the multi-line and scroll-opposite bytes.
  stream.WriteByte(TabsOnTop);
  // The 0 tells Load that a style byte follows.
  stream.WriteInt16(0);
  stream.WriteByte(TabStyle);
  stream.WriteInt16(static_cast<int16_t>(UntranslatedCaptions.size()));
  for (const std::u16string& c : UntranslatedCaptions) WriteObjString(stream, WideToAnsi(c));
  stream.WriteByte(MultiLine);
  stream.WriteByte(ScrollOpposite);
}

void PageControl::Load(ScreenStream& stream) {
  const uint8_t onTop = stream.ReadByte();
  uint8_t style = TabStyle;
  // The other layout starts straight with the count and has no style byte, and TabStyle then keeps
  // its current value. A stream in the marked layout with no captions reads 0, the style, then 0
  // again.
  int count = stream.ReadInt16();
  // A first count of 0 marks the layout that also holds the tab style.
  if (count == 0) {
    style = stream.ReadByte();
    count = stream.ReadInt16();
  }
  // Every caption takes at least its length byte.
  if (count < 0 || count > stream.Remaining()) stream.Fail("caption count " + std::to_string(count));
  std::vector<std::u16string> captions;
  for (int i = 0; i < count; ++i) {
    std::string text;
    ReadObjString(stream, text);
    captions.push_back(AnsiToWide(text));
  }
  const uint8_t multiLine = stream.ReadByte();
  const uint8_t scrollOpposite = stream.ReadByte();

  // Fields change only after every read has succeeded.
  TabsOnTop = onTop;
  TabStyle = style;
  // Captions gets the translated texts, while UntranslatedCaptions keeps the texts of the file.
  Captions = Translated(captions);
  UntranslatedCaptions = std::move(captions);
  MultiLine = multiLine;
  ScrollOpposite = scrollOpposite;
  Component::Load(stream);
}

// ---- designer -------------------------------------------------------------------------

void PageControl::GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                              int32_t valueMax) {
  std::string c, v;
  switch (index) {
    case 1:
      c = "Orientation";
      v = TabsOnTop ? "Up" : "Down";
      break;
    case 2:
      c = "Pages...";
      v = std::to_string(GetPageCount());
      break;
    case 3:
      c = "Multilines";
      v = TrueFalse(MultiLine);
      break;
    case 4:
      c = "ScrollOpposite";
      v = TrueFalse(ScrollOpposite);
      break;
    case 5:
      c = "ActivePage";
      v = std::to_string(GetTabIndex());
      break;
    case 6:
      c = "TabStyle";
      // A TabStyle above 2 shows as FlatButtons.
      v = kStyleNames[TabStyle <= 2 ? TabStyle : 2];
      break;
    default:
      caption.clear();
      return;
  }
  Put(caption, c, captionMax);
  Put(value, v, valueMax);
}

void PageControl::SetProperty(int32_t index, const std::string& value) {
  switch (index) {
    // Any value other than "Up" puts the tabs at the bottom; properties 3 and 4 likewise switch on
    // only for "True".
    case 1: TabsOnTop = value == "Up"; break;
    case 3: MultiLine = value == "True"; break;
    case 4: ScrollOpposite = value == "True"; break;
    case 5: {
      int32_t n = -1;
      // A value that does not parse leaves n at -1, which is passed on to SetTabIndex.
      std::from_chars(value.data(), value.data() + value.size(), n);
      SetTabIndex(n);
      return;
    }
    // Anything other than "Tabs" or "Buttons" picks flat buttons.
    case 6: TabStyle = value == "Tabs" ? 0 : value == "Buttons" ? 1 : 2; break;
    // The page editor rebuilds the pages itself, so tab settings are not applied again; the same
    // holds for properties 5 and 509.
    case 202: EditPages(); return;
    case 509:
      if (pages_) pages_->SetFontName(value);
      return;
    default: return;
  }
  // Reached only by properties 1, 3, 4 and 6.
  ApplyTabSettings();
}

void PageControl::EditPages() {
  const std::string exchange = runtime::ProgramFolder + "Contenu";
  std::string text;
  // Each shown caption goes out as one CRLF-ended line, so the translated texts are the ones
  // written.
  for (const std::u16string& c : Captions) text += WideToAnsi(c) + "\r\n";
  TMemoryStream(text).SaveToFile(exchange);
  // The captions are emptied before the editor runs; if the exchange file is missing or unreadable
  // afterwards, they stay empty and RebuildPages removes every page.
  Captions.clear();
  UntranslatedCaptions.clear();
  NormalizeTopMosts();
  DisplayScreenModal(runtime::ProgramFolder + "Contout");
  RestoreTopMosts();
  TMemoryStream in;
  if (FileExists(exchange) && in.LoadFromFile(exchange)) {
    const std::string all(in.Bytes().begin(), in.Bytes().end());
    size_t from = 0;
    while (from < all.size()) {
      size_t end = all.find('\n', from);
      if (end == std::string::npos) end = all.size();
      std::string line = all.substr(from, end - from);
      // Example: "A\r\nB\r\n" gives "A" and "B"; the loop stops at the end of the text, so no
      // empty caption is added.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      Captions.push_back(AnsiToWide(line));
      from = end + 1;
    }
    // The edited texts become the untranslated captions as they are, without translation.
    UntranslatedCaptions = Captions;
  }
  RebuildPages();
}

void PageControl::Choices() {
  // Choices per "##n" property: none for 2, which is edited through 202, and no list for 5, whose
  // value is a number.
  SetChoiceList({"##1", "Up", "Down", "##2", "", "##3", "True", "False", "##4", "True", "False", "##6", "Tabs",
                 "FlatButtons", "Buttons"});
}
