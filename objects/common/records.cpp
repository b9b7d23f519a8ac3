/*
 * Defines the shared exchange records and search state, and streams the button, case, track and
 * trend records. The field order of each record lives in one Fields template. Fields is walked by
 * a Writer that puts each field on the stream and by a Reader that takes it off, so reading and
 * writing cannot disagree on the order. Strings go as object strings, bools as flag bytes, bytes
 * raw and 32-bit integers as Int32.
 */
#include "objects/common/records.h"

#include "objects/common/objstream.h"

ButtonRec ExchangeButtonRec;
CaseRec ExchangeCaseRec;
TrackRec ExchangeTrackRec;
TrendRec ExchangeTrendRec;
LigneRec ExchangeLigneRec;
TexteRec ExchangeTexteRec;
EditRec ExchangeEditRec;
ListRec ExchangeListRec;
BmpRec ExchangeBmpRec;
ValueRec ExchangeValueRec;
DDERec ExchangeDDERec;
MenuRec ExchangeMenuRec;
HistoRec ExchangeHistoRec;
FormuleRec ExchangeFormuleRec;

bool SearchActive = false;
std::string SearchName;
bool CrossRefActive = false;
std::string CrossRefScreen;
std::vector<std::string>* CrossRefList = nullptr;

namespace {

// Each record's fields in stream order, once, for the reader and the writer.
template <class V>
void Fields(ButtonRec& r, V& v) {
  v(r.Variable);
  v(r.ActionOn);
  v(r.Action);
  v(r.PushButton);
  v(r.ToggleButton);
  v(r.ConditionOn);
  v(r.Condition);
  v(r.ValidOn);
  v(r.ValidVariable);
  v(r.KeyOn);
  v(r.Key);
  v(r.DisplayOn);
  v(r.CloseOn);
  v(r.Screen);
  v(r.Bitmap);
  v(r.Layout);
  v(r.Caption);
}
// CaseRec and TrackRec share this field list, so their stream forms are identical.
template <class V, class R>
void CaseFields(R& r, V& v) {
  v(r.Variable);
  v(r.ConditionOn);
  v(r.Condition);
}
template <class V>
void Fields(CaseRec& r, V& v) {
  CaseFields(r, v);
}
template <class V>
void Fields(TrackRec& r, V& v) {
  CaseFields(r, v);
}
template <class V>
void Fields(TrendRec& r, V& v) {
  v(r.ShowGrid);
  v(r.Spare);
  v(r.TimeOutOn);
  v(r.TimeVariable);
  v(r.ValueOutOn);
  v(r.ValueVariable);
  v(r.ConditionOn);
  v(r.Condition);
  v(r.SampleOn);
  v(r.SampleVariable);
  v(r.Period);
  // All eight pen names come before all eight colours; the two are not interleaved.
  for (std::string& pen : r.Pens) v(pen);
  for (int32_t& color : r.PenColors) v(color);
  v(r.HighOn);
  v(r.HighVariable);
  v(r.LowOn);
  v(r.LowVariable);
  v(r.ReportForm);
  v(r.ReportControl);
}

struct Writer {
  ScreenStream& s;
  void operator()(const std::string& t) { WriteObjString(s, t); }
  void operator()(bool f) { WriteFlag(s, f); }
  // Spare is a uint8_t, so it goes as one raw byte, while bool fields pick the flag overload.
  void operator()(uint8_t b) { s.WriteByte(b); }
  void operator()(int32_t n) { s.WriteInt32(n); }
};
struct Reader {
  ScreenStream& s;
  void operator()(std::string& t) { ReadObjString(s, t); }
  void operator()(bool& f) { f = ReadFlag(s); }
  void operator()(uint8_t& b) { b = s.ReadByte(); }
  void operator()(int32_t& n) { n = s.ReadInt32(); }
};

template <class R>
void WriteRec(ScreenStream& stream, R copy) {
  Writer w{stream};
  Fields(copy, w);
}
template <class R>
void ReadRec(ScreenStream& stream, R& rec) {
  // Fields are read into a fresh record and moved into rec only after the last one, so a throw on
  // a short stream leaves rec as it was.
  R read;
  Reader r{stream};
  Fields(read, r);
  rec = std::move(read);
}

}  // namespace

void WriteButtonRec(ScreenStream& stream, const ButtonRec& rec) { WriteRec(stream, rec); }
void ReadButtonRec(ScreenStream& stream, ButtonRec& rec) { ReadRec(stream, rec); }
void WriteCaseRec(ScreenStream& stream, const CaseRec& rec) { WriteRec(stream, rec); }
void ReadCaseRec(ScreenStream& stream, CaseRec& rec) { ReadRec(stream, rec); }
void WriteTrackRec(ScreenStream& stream, const TrackRec& rec) { WriteRec(stream, rec); }
void ReadTrackRec(ScreenStream& stream, TrackRec& rec) { ReadRec(stream, rec); }
void WriteTrendRec(ScreenStream& stream, const TrendRec& rec) { WriteRec(stream, rec); }
void ReadTrendRec(ScreenStream& stream, TrendRec& rec) { ReadRec(stream, rec); }
