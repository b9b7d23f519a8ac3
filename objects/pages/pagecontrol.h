// The page-control screen object: turns its placeholder figure into a tabbed
// page control with one page per caption of the screen file. Figures of the
// screen that name a page ("<figure>_S<n>") as their parent sit on it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "objects/common/objectcontrol.h"
#include "platform/draw/bitmap.h"
#include "platform/controls/pagecontrol.h"
#include "runtime/screens/component.h"

class PageControl : public Component {
 public:
  PageControl() { Kind = fkWindow; }

  void GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                   int32_t valueMax) override;
  void SetProperty(int32_t index, const std::string& value) override;
  void Cycle() override;
  void Start() override;
  void VarSearch() override;
  void Save(ScreenStream& stream) override;
  // A stream that ends inside the data, or counts more captions than it
  // holds, throws and leaves every setting as it was.
  void Load(ScreenStream& stream) override;
  void Choices() override;

  // The operations on the built control; neutral values before it is built.
  int32_t GetTabIndex() const;
  void SetTabIndex(int32_t n);
  void SetTabCaption(int32_t n, const std::u16string& text);
  std::u16string GetTabCaption(int32_t n) const;
  int32_t GetPageCount() const;
  // Appends the bitmap to the tab images (the list is made at the bitmap's
  // size when there is none); false when it cannot.
  bool AddTabImage(const TBitmap& bitmap, TColor maskColor);
  // The tabs' captions translated anew (language switch).
  void Relabel();

  TPageControl* Pages() const { return pages_.get(); }

  uint8_t PagesPending = 1;
  // Page captions as shown (translated), and as the screen file gave them.
  std::vector<std::u16string> Captions{u"Tab1"};
  std::vector<std::u16string> UntranslatedCaptions{u"Tab1"};
  uint8_t TabsOnTop = 1;
  uint8_t MultiLine = 0;
  uint8_t ScrollOpposite = 0;
  uint8_t TabStyle = 0;  // 0 tabs, 1 buttons, 2 flat buttons

 private:
  void BuildPageControl();
  void RebuildPages();
  void ApplyTabSettings();
  // Designer page editor: the captions go out to an exchange file and come back.
  void EditPages();

  ObjectControl<TPageControl> pages_{this};
};

extern const ComponentClass kPageControlClass;
// Registers "PageControl" (unit "CPAge", kind 145).
void RegisterPageObjects();
