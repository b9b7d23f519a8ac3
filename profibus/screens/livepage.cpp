#include "profibus/screens/livepage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "objects/grid/gridapi.h"
#include "platform/system/encoding.h"
#include "platform/controls/forms.h"
#include "platform/draw/graphics.h"
#include "runtime/stores/dictionary.h"
#include "runtime/api/figureapi.h"
#include "runtime/stores/filehelpers.h"
#include "profibus/config/dpconfig.h"
#include "profibus/bus/dpmaster.h"
#include "platform/system/messagesink.h"
#include "runtime/stores/numconv.h"

namespace dpconf {

namespace {

constexpr const char* kGridName = "Window8";
constexpr const char* kInputRow = "Input";
constexpr const char* kOutputRow = "Output";
// The one row of a station that has no data byte, so its state is shown.
constexpr const char* kNoDataRow = "None";
constexpr int kPictureColumn = 5;
constexpr int kFirstPreparedRows = 10;

struct Column {
  const char* title;
  int32_t width;
};
constexpr Column kColumns[7] = {
    {"Equipement", 80},
    {"Type", 70},
    {"Bytes en Emission et R\xE9" "ception", 300},
    {"Statuts", 40},
    {"Erreurs", 40},
    {"En Diag.", 50},
    {"Valeurs Diagnostic Esclave", 200},
};

enum class Format { Hex, Binary, Decimal };

std::string Cell(int col, int row) { return WideToAnsi(GridGetCellText(col, row)); }
void SetCell(int col, int row, std::string_view text) { GridSetCellText(col, row, AnsiToWide(text)); }

void SetColumn(int col) {
  GridSetCellText(col, 0, TranslateText(AnsiToWide(kColumns[col].title)));
  GridSetColWidth(col, kColumns[col].width);
}

void MakePictureCell(int row) {
  GridSetCellKind("BITMAP", kPictureColumn, row);
  SetCell(kPictureColumn, row, "");
}

Format SelectedFormat(const LiveDisplayFormat& shown) {
  if (shown.Hex) return Format::Hex;
  if (shown.Binary) return Format::Binary;
  return Format::Decimal;
}

std::string FormatByte(uint8_t v, Format f) {
  if (f == Format::Binary) return ByteToBitString(v);
  char buf[8];
  std::snprintf(buf, sizeof buf, f == Format::Hex ? "%02X" : "%u", unsigned(v));
  return buf;
}

uint8_t ReadOutputCell(std::string_view cell, Format f) {
  std::string t = TrimBlanks(cell);
  if (const size_t dollar = t.find('$'); dollar != std::string::npos) t.erase(dollar, 1);
  switch (f) {
    case Format::Hex: return uint8_t(kov::TolerantStrToInt("$" + t));
    case Format::Binary: return BitStringToByte(t);
    case Format::Decimal: break;
  }
  return uint8_t(kov::TolerantStrToInt(t));
}

// Writes the bytes of one kind of row into column 2, in row order.
void WriteByteCells(int rows, const char* kind, const uint8_t* bytes, Format f) {
  int n = 0;
  for (int r = 1; r < rows && n < kLiveBytes; ++r)
    if (Cell(1, r) == kind) SetCell(2, r, FormatByte(bytes[++n], f));
}

bool ValidStation(int s) { return s >= kFirstStation && s <= kLastStation; }

std::string DiagnosisText(const ProBDiag& d) {
  std::string text;
  const int n = std::min<int>(d.Length, kProBDiagValues);
  for (int i = 0; i < n; ++i) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%s$%02X", i ? "," : "", unsigned(d.Value[i]));
    text += buf;
  }
  return text;
}

// The rows of one station in one pass: where its bytes sit in the live
// arrays and its last row.
struct StationRows {
  int station = 0;
  int firstInput = 0, inputs = 0;
  int firstOutput = 0, outputs = 0;
  int lastRow = 0;
};

// Exchanges one station with buffers of the master's lengths for it, so the
// master never reads or writes past the station's own bytes; outputs it has
// no row for are sent as 0. True when an exchange returned true in time.
bool ExchangeStation(LivePage& page, DpMaster& master, const StationRows& st) {
  uint8_t outputs[256] = {};
  uint8_t inputs[256] = {};
  const int slot = master.FindSlaveSlot(st.station);
  const int inLen = slot > 0 ? std::min<int>(master.SlaveSlots[slot].InputLen, sizeof inputs) : 0;
  std::memcpy(outputs, page.OutputBytes + st.firstOutput, size_t(std::min<int>(st.outputs, sizeof outputs)));
  const int shownInputs = std::min(st.inputs, inLen);
  std::memcpy(inputs, page.InputBytes + st.firstInput, size_t(shownInputs));
  bool done = false;
  for (int i = 0; i < kLiveExchangeTries && !done; ++i)
    done = master.ExchangeSlave(uint16_t(st.station), outputs, inputs);
  std::memcpy(page.InputBytes + st.firstInput, inputs, size_t(shownInputs));
  return done;
}

void ShowStationState(const LivePage& page, const StationRows& st, bool exchanged) {
  const int l = st.lastRow;
  const bool known = ValidStation(st.station);
  if (exchanged && known && page.Status[st.station] == 1) {
    SetCell(3, l, "Ok");
  } else {
    SetCell(3, l, "Error");
    SetCell(4, l, std::to_string(kov::TolerantStrToInt(Cell(4, l)) + 1));
  }
  if (known && page.DiagFlags[st.station]) {
    SetCell(5, l, "DEFAUT");
    SetCell(6, l, DiagnosisText(page.DiagRecords[st.station]));
  } else {
    SetCell(5, l, "");
    SetCell(6, l, "");
  }
}

}  // namespace

std::string ByteToBitString(uint8_t value) {
  std::string s = " ";
  for (int bit = 7; bit >= 0; --bit) s += (value >> bit) & 1 ? '1' : '0';
  return s;
}

uint8_t BitStringToByte(std::string_view text) {
  std::string digits;
  for (char c : TrimBlanks(text))
    if (c != ' ') digits += c;
  if (digits.size() > 8) digits.erase(0, digits.size() - 8);
  uint8_t v = 0;
  for (char c : digits) v = uint8_t((v << 1) | (c == '1' ? 1 : 0));
  return v;
}

void LivePage::SetUpDiagnosisGrid() {
  for (int c = 0; c <= 4; ++c) SetColumn(c);
  DiagRowCount = kFirstPreparedRows;
  GridSetRowCount(DiagRowCount);
  SetColumn(5);
  SetColumn(6);
  for (int r = 1; r < kFirstPreparedRows; ++r) MakePictureCell(r);
}

void LivePage::NextDiagnosisRow() {
  ++NextDiagRow;
  if (NextDiagRow > DiagRowCount) {
    ++DiagRowCount;
    GridSetRowCount(DiagRowCount + 1);
    MakePictureCell(DiagRowCount);
  }
}

void LivePage::FillDiagnosisGrid() {
  // Without the live grid no other grid of the screen is written.
  if (!FigSelect(kGridName)) return;
  GridEnableDisplay(false);
  GridClear();
  SetUpDiagnosisGrid();
  NextDiagRow = 1;

  // The records in grid order: a station's records together, in table
  // order, the stations as they first come in the table (a station's output
  // record may stand below other stations'). The records that fit both live
  // arrays are kept; the station of the first one that does not fit is left
  // out whole, so no station is exchanged with bytes it has no row for.
  std::vector<int> order;
  std::vector<bool> placed(65536, false);
  for (int i = 1; i <= kConfigRecordCount; ++i) {
    const int s = SlaveConfTable[i].NumEsclave;
    if (s == 0 || placed[s]) continue;
    placed[s] = true;
    for (int j = i; j <= kConfigRecordCount; ++j)
      if (SlaveConfTable[j].NumEsclave == s) order.push_back(j);
  }
  int inputs = 0, outputs = 0, cutStation = -1;
  for (size_t k = 0; k < order.size(); ++k) {
    const ConfDp& r = SlaveConfTable[order[k]];
    inputs += r.InputByte;
    outputs += r.OutputByte;
    if (inputs > kLiveBytes || outputs > kLiveBytes) {
      cutStation = r.NumEsclave;
      order.resize(k);
      break;
    }
  }
  // Stations whose records carry no byte at all get one row for their state.
  std::vector<bool> hasData(65536, false), shown(65536, false);
  for (int i : order) {
    const ConfDp& r = SlaveConfTable[i];
    if (r.InputByte != 0 || r.OutputByte != 0) hasData[r.NumEsclave] = true;
  }
  for (int i : order) {
    const ConfDp& r = SlaveConfTable[i];
    const int s = r.NumEsclave;
    if (s == cutStation) continue;
    const std::string number = std::to_string(s);
    if (NextDiagRow == 1 || Cell(0, NextDiagRow - 1) != number) GridSetCellColour(0, NextDiagRow, clSilver);
    if (!hasData[s] && !shown[s]) {
      shown[s] = true;
      SetCell(0, NextDiagRow, number);
      SetCell(1, NextDiagRow, kNoDataRow);
      NextDiagnosisRow();
      GridSetCellColour(0, NextDiagRow, clWhite);
    }
    for (int b = 0; b < r.InputByte; ++b) {
      SetCell(0, NextDiagRow, number);
      SetCell(1, NextDiagRow, kInputRow);
      NextDiagnosisRow();
      GridSetCellColour(0, NextDiagRow, clWhite);
    }
    for (int b = 0; b < r.OutputByte; ++b) {
      SetCell(0, NextDiagRow, number);
      SetCell(1, NextDiagRow, kOutputRow);
      SetCell(2, NextDiagRow, "0");
      NextDiagnosisRow();
      GridSetCellColour(0, NextDiagRow, clWhite);
    }
  }
  GridCellChange();
  GridEnableDisplay(true);
  if (cutStation >= 0)
    kov::ShowMessage(kov::MessageIcon::Info, "Dialogues",
                     "Plus de 2000 octets en entr\xE9" "e ou en sortie : les stations suivantes ne sont pas "
                     "\xE9" "chang\xE9" "es",
                     "from station " + std::to_string(cutStation) + " on");
}

void LivePage::ExchangeAllSlaves(DpMaster& master) {
  ++CycleCount;
  if (!FigSelect(kGridName)) return;
  const struct {
    BYTE LiveDisplayFormat::*member;
    Format format;
  } formats[] = {{&LiveDisplayFormat::Hex, Format::Hex},
                 {&LiveDisplayFormat::Binary, Format::Binary},
                 {&LiveDisplayFormat::Decimal, Format::Decimal}};
  for (const auto& f : formats) {
    const BYTE now = DisplayFormat.*f.member;
    if (now == SeenDisplayFormat.*f.member) continue;
    if (now) WriteByteCells(DiagRowCount, kOutputRow, OutputBytes, f.format);
    SeenDisplayFormat.*f.member = now;
  }
  const Format format = SelectedFormat(DisplayFormat);

  int inputNumber = 0, outputNumber = 0;
  int row = 1;
  while (row < DiagRowCount && Pressed) {
    const std::string first = Cell(0, row);
    if (first.empty()) {
      ++row;
      continue;
    }
    StationRows st;
    st.station = kov::TolerantStrToInt(first);
    st.firstInput = inputNumber + 1;
    st.firstOutput = outputNumber + 1;
    for (; row < DiagRowCount; ++row) {
      const std::string c0 = Cell(0, row);
      if (c0.empty() || kov::TolerantStrToInt(c0) != st.station) break;
      st.lastRow = row;
      const std::string kind = Cell(1, row);
      if (kind == kInputRow) {
        ++inputNumber;
        ++st.inputs;
      } else if (kind == kOutputRow) {
        ++outputNumber;
        ++st.outputs;
        if (outputNumber <= kLiveBytes) OutputBytes[outputNumber] = ReadOutputCell(Cell(2, row), format);
      }
    }
    // Rows past the live arrays (a grid edited by hand) are not exchanged.
    if (inputNumber > kLiveBytes || outputNumber > kLiveBytes) continue;
    bool exchanged = ValidStation(st.station) && ExchangeStation(*this, master, st);
    // A station without data has no exchange that could succeed (the master
    // only starts it up): its status says how it is.
    if (st.inputs == 0 && st.outputs == 0) exchanged = ValidStation(st.station);
    Application->ProcessMessages();
    ShowStationState(*this, st, exchanged);
    master.Wait(10);
  }
  WriteByteCells(DiagRowCount, kInputRow, InputBytes, format);
}

LivePage& TheLivePage() {
  static LivePage page;
  return page;
}

}  // namespace dpconf
