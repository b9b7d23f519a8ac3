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

void OkButton() {
  if (figapi::Button() || GetVirtualKey() == kEscape) CloseAppli();
}

void SlaveInterval() {
  ConfDp* rec = EditedRecord();
  if (!rec) return;
  if (JustShown()) {
    Untranslated off;
    FigSetValue(rec->MinSInterval);
  }
  if (!figapi::IsModified()) return;
  long double v = FigGetValue();
  if (!(v > 0)) {
    Untranslated off;
    FigSetValue(10);
    v = 10;
  }
  // The record keeps a word.
  rec->MinSInterval = static_cast<WORD>(std::min<long double>(std::nearbyint(v), 65535));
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
