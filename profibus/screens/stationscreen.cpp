#include "profibus/screens/stationscreen.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/controls/forms.h"
#include "profibus/config/dpconfig.h"
#include "profibus/gsd/gsdreaders.h"
#include "profibus/screens/configgrid.h"
#include "profibus/screens/untranslated.h"
#include "runtime/api/figureapi.h"
#include "runtime/api/screenapiscreens.h"

namespace infotete {

namespace {

constexpr uint16_t kEscape = 27;

// In the order of the switches of group 1, from Switch1.
constexpr const char* kSpeedKeywords[] = {"9.6_supp",  "19.2_supp", "93.75_supp",
                                          "187.5_supp", "500_supp",  "1.5M_supp",
                                          "3M_supp",   "6M_supp",   "12M_supp"};

bool JustShown() { return CurrentForm && CurrentForm->DisplayPending; }

ConfDp* EditedRecord() { return ConfTable::ValidRow(EditedRow) ? &SlaveConfTable[EditedRow] : nullptr; }

std::string GsdFile() {
  const ConfDp* rec = EditedRecord();
  return rec ? rec->GsdName.Text() : std::string();
}

void ShowGsdValue(const char* keyword) {
  if (!JustShown()) return;
  const std::string text = ReadGsdValueText(GsdFile(), keyword);
  Untranslated off;
  FigSetText(text);
}

}  // namespace

namespace {

// The slave interval was typed into since the screen was shown, and not
// checked since.
bool IntervalTyped = false;

WORD StoredInterval(long double v) { return static_cast<WORD>(std::min<long double>(std::nearbyint(v), 65535)); }

// The slave interval typed, checked once the engineer is done with it: a
// value not above 0 (an empty field too) shows and stores 10.
void CheckSlaveInterval() {
  ConfDp* rec = EditedRecord();
  if (!rec || !IntervalTyped) return;
  IntervalTyped = false;
  long double v = FigGetValue();
  if (!(v > 0)) {
    Untranslated off;
    FigSetValue(10);
    v = 10;
  }
  rec->MinSInterval = StoredInterval(v);
}

}  // namespace

void OkButton() {
  if (!figapi::Button() && GetVirtualKey() != kEscape) return;
  TControl* const button = CurrentFigure;
  if (FigSelect("Edit1")) CheckSlaveInterval();
  CurrentFigure = button;
  CloseAppli();
}

void SlaveInterval() {
  ConfDp* rec = EditedRecord();
  if (!rec) return;
  if (JustShown()) {
    Untranslated off;
    FigSetValue(rec->MinSInterval);
    IntervalTyped = false;
  }
  // While it is typed into, the field is left as typed (empty, or starting
  // with 0): the record takes each value above 0, and the check waits until
  // the field is left or the screen is closed.
  if (figapi::IsModified()) {
    IntervalTyped = true;
    const long double v = FigGetValue();
    if (v > 0) rec->MinSInterval = StoredInterval(v);
  }
  if (figapi::LooseFocus()) CheckSlaveInterval();
}

void Speeds() {
  if (!JustShown()) return;
  const std::string file = GsdFile();
  TControl* first = CurrentFigure;
  for (const char* keyword : kSpeedKeywords) {
    if (GsdSpeedSupported(file, keyword))
      figapi::Check();
    else
      figapi::Uncheck();
    if (!figapi::NextGroup()) break;
  }
  CurrentFigure = first;
}

void VendorName() { ShowGsdValue("Vendor_Name"); }
void ModelName() { ShowGsdValue("Model_Name"); }
void IdentNumber() { ShowGsdValue("Ident_Number"); }
void GsdRevision() { ShowGsdValue("GSD_Revision"); }

}  // namespace infotete
