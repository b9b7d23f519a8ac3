// The setting records that several screen objects keep (button logic,
// variable links of radios, up-downs, sliders and knobs, the trend's links),
// their stream forms, and the state the objects share with a screen
// designer: one exchange record of each type and the variable-search state.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/screens/screenstream.h"

struct ButtonRec {
  std::string Variable;
  bool ActionOn = false;
  std::string Action;  // "Pulse", "Set", "Reset" or "Flip/Flop", translated
  bool PushButton = false;
  bool ToggleButton = false;
  bool ConditionOn = false;
  std::string Condition;
  bool ValidOn = false;
  std::string ValidVariable;
  bool KeyOn = false;
  std::string Key;
  bool DisplayOn = false;
  bool CloseOn = false;
  std::string Screen;
  std::string Bitmap;
  std::string Layout;
  std::string Caption;
};

// Up-down and radio objects.
struct CaseRec {
  std::string Variable;
  bool ConditionOn = false;
  std::string Condition;
};

// Slider and knob objects: the same fields as CaseRec.
struct TrackRec {
  std::string Variable;
  bool ConditionOn = false;
  std::string Condition;
};

struct TrendRec {
  bool ShowGrid = false;
  uint8_t Spare = 0;
  bool TimeOutOn = false;
  std::string TimeVariable;
  bool ValueOutOn = false;
  std::string ValueVariable;
  bool ConditionOn = false;
  std::string Condition;
  bool SampleOn = false;
  std::string SampleVariable;
  std::string Period;  // milliseconds, as decimal text
  std::array<std::string, 8> Pens;
  std::array<int32_t, 8> PenColors{};
  bool HighOn = false;
  std::string HighVariable;
  bool LowOn = false;
  std::string LowVariable;
  std::string ReportForm;
  std::string ReportControl;
};

// Writers work on a copy and leave the record as it was. Readers fill the
// record only when the whole record was read; a short stream throws and
// leaves it unchanged.
void WriteButtonRec(ScreenStream& stream, const ButtonRec& rec);
void ReadButtonRec(ScreenStream& stream, ButtonRec& rec);
void WriteCaseRec(ScreenStream& stream, const CaseRec& rec);
void ReadCaseRec(ScreenStream& stream, CaseRec& rec);
void WriteTrackRec(ScreenStream& stream, const TrackRec& rec);
void ReadTrackRec(ScreenStream& stream, TrackRec& rec);
void WriteTrendRec(ScreenStream& stream, const TrendRec& rec);
void ReadTrendRec(ScreenStream& stream, TrendRec& rec);

// Records of objects this system has no code for: only their declared
// widths are known (a text takes 256 bytes), so they are kept as bytes.
template <size_t Bytes, size_t Texts>
struct OpaqueRec {
  static constexpr size_t kWidth = Bytes + 256 * Texts;
  std::array<uint8_t, kWidth> Data{};
};
using LigneRec = OpaqueRec<47, 17>;
using TexteRec = OpaqueRec<46, 21>;
using EditRec = OpaqueRec<8, 7>;
using ListRec = OpaqueRec<6, 6>;
using BmpRec = OpaqueRec<15, 23>;
using ValueRec = OpaqueRec<3, 5>;
using DDERec = OpaqueRec<2, 6>;
using MenuRec = OpaqueRec<0, 24>;
using HistoRec = OpaqueRec<39, 18>;
using FormuleRec = OpaqueRec<0, 3>;

// What an object hands its expert dialog and takes back.
extern ButtonRec ExchangeButtonRec;
extern CaseRec ExchangeCaseRec;
extern TrackRec ExchangeTrackRec;
extern TrendRec ExchangeTrendRec;
extern LigneRec ExchangeLigneRec;
extern TexteRec ExchangeTexteRec;
extern EditRec ExchangeEditRec;
extern ListRec ExchangeListRec;
extern BmpRec ExchangeBmpRec;
extern ValueRec ExchangeValueRec;
extern DDERec ExchangeDDERec;
extern MenuRec ExchangeMenuRec;
extern HistoRec ExchangeHistoRec;
extern FormuleRec ExchangeFormuleRec;

// Set by a screen designer before it asks the objects of a screen for a
// variable (Component::VarSearch); nothing here sets them.
extern bool SearchActive;
extern std::string SearchName;  // upper case
extern bool CrossRefActive;
extern std::string CrossRefScreen;
extern std::vector<std::string>* CrossRefList;  // null: no listing
