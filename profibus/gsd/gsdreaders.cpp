#include "profibus/gsd/gsdreaders.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/system/streams.h"
#include "profibus/config/dpfileio.h"
#include "platform/system/messagesink.h"
#include "runtime/stores/numconv.h"

namespace {

// A device description is a text of some hundred kilobytes; a name that
// is no regular file (a pipe would block the screen, a device never end) or
// a file far past that size is taken as no GSD file at all.
constexpr size_t kMaxGsdFileBytes = 16u << 20;

std::optional<std::string> LoadGsdBytes(std::string_view file) {
  std::string host;
  if (file.empty() || !ResolvePath(file, host)) return std::nullopt;
  struct stat st;
  if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > off_t(kMaxGsdFileBytes))
    return std::nullopt;
  std::string bytes, cause;
  if (!kov::dpfile::ReadFileBounded(host, kMaxGsdFileBytes, bytes, cause) || bytes.size() > kMaxGsdFileBytes)
    return std::nullopt;
  return bytes;
}

std::optional<TMemoryStream> LoadGsd(std::string_view file) {
  auto bytes = LoadGsdBytes(file);
  if (!bytes) return std::nullopt;
  return TMemoryStream(std::move(*bytes));
}

std::string UnterminatedText(int32_t line) {
  return "cha\xEEne sans guillemet de fin, ligne " + std::to_string(line) + " : la suite du fichier n'est pas lue";
}

bool Is(const TParGSD& p, std::string_view keyword) {
  return p.Token() != toEOF && p.Token() != toString && p.Token() != toWString &&
         AnsiSameText(p.TokenSource(), keyword);
}

// The next keyword from the current token on, so that a file that starts
// with the keyword (no header line) has it found too.
bool Find(TParGSD& p, std::string_view keyword) { return SkipToEitherKeyword(p, {keyword}, true); }

// Keyword found, then "=" and the value token.
bool FindValue(TParGSD& p, std::string_view keyword) {
  if (!Find(p, keyword)) return false;
  SkipToKeyword(p, "=");
  p.NextToken();
  return true;
}

std::string TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

bool SameModuleName(std::string_view a, std::string_view b) {
  return AnsiSameText(TrimRight(a), TrimRight(b));
}

std::string Hex2(int32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "$%02X", static_cast<unsigned>(v) & 0xFF);
  return b;
}

std::string JoinedDecimal(const std::vector<int32_t>& values) {
  std::string s;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) s += ',';
    s += std::to_string(values[i]);
  }
  return s;
}

// The list as written when the slot holds it, else in decimal, which is
// never longer; longer than the slot when even that does not fit.
std::string SlotListText(std::string written, const std::vector<int32_t>& values) {
  if (written.size() <= kListSlotChars) return written;
  return JoinedDecimal(values);
}

std::string BytesText(const std::vector<uint8_t>& bytes) {
  std::string s;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) s += ',';
    s += Hex2(bytes[i]);
  }
  return SlotListText(s, std::vector<int32_t>(bytes.begin(), bytes.end()));
}

std::string ParametersPastSlot(size_t bytes) {
  return std::to_string(bytes) + " octets de param\xE8tres : leur liste d\xE9passe les " +
         std::to_string(kListSlotChars) + " caract\xE8res de PrmData";
}

// "(n)" after a keyword: the offset, or 0 when written without one.
int32_t ReadOffset(TParGSD& p) {
  p.NextToken();
  if (p.Token() != '(') return 0;
  p.NextToken();
  const int32_t v = ParseGsdNumber(p.TokenText());
  p.NextToken();
  return v;
}

// A parameter block as the file gives it: the bytes one Set_Prm can carry,
// and the block's whole size, which a refusal names.
struct PrmBlock {
  std::vector<uint8_t> bytes;
  int32_t size = 0;

  void Reach(int64_t end) { size = static_cast<int32_t>(std::clamp<int64_t>(end, size, 65535)); }
  void Reserve(int32_t len) {
    Reach(len);
    const size_t kept = static_cast<size_t>(std::clamp(len, 0, kMaxPrmBytes));
    if (bytes.size() < kept) bytes.resize(kept, 0);
  }
};

void PutByte(PrmBlock& block, int32_t at, int32_t v) {
  if (at < 0) return;
  block.Reach(int64_t(at) + 1);
  if (at >= kMaxPrmBytes) return;
  if (block.bytes.size() <= static_cast<size_t>(at)) block.bytes.resize(at + 1, 0);
  block.bytes[at] = static_cast<uint8_t>(v);
}

// One constant block at the current keyword: its values go to their offset.
// Values that are no byte end the block.
void ReadConstBlock(TParGSD& p, PrmBlock& bytes) {
  int32_t at = ReadOffset(p);
  if (p.Token() != '=') SkipToKeyword(p, "=");
  p.NextToken();
  while (LooksLikeGsdNumber(p.TokenText())) {
    const int32_t v = ParseGsdNumber(p.TokenText());
    if (v < 0 || v > 255) break;
    PutByte(bytes, at++, v);
    if (p.NextToken() == ',') p.NextToken();
  }
}

struct PrmRef {
  int32_t Offset;
  std::string Ref;
};

PrmRef ReadRef(TParGSD& p) {
  PrmRef r;
  r.Offset = ReadOffset(p);
  if (p.Token() != '=') SkipToKeyword(p, "=");
  p.NextToken();
  r.Ref = p.TokenText();
  return r;
}

// "a-b" read as two numbers.
void SplitRange(const std::string& t, int32_t& lo, int32_t& hi) {
  const size_t dash = t.find('-', t.empty() || t[0] != '-' ? 0 : 1);
  if (dash == std::string::npos) {
    lo = hi = kov::TolerantStrToInt(t);
    return;
  }
  lo = kov::TolerantStrToInt(t.substr(0, dash));
  hi = kov::TolerantStrToInt(t.substr(dash + 1));
}

// A value of a signed kind written as its width's bits (0xFF80 for a
// Signed16) as the signed number it stands for; others stay.
int32_t SignedOfWidth(int32_t v, int width) {
  if (width >= 4) return v;
  const int64_t span = int64_t(1) << (8 * width);
  return v >= span / 2 && v < span ? static_cast<int32_t>(v - span) : v;
}

// The definition block at the current "ExtUserPrmData" token whose reference
// has been read; the current token is the name.
void ReadDefBody(TParGSD& p, GsdPrmDef& d) {
  d.Name = p.TokenText();
  p.NextToken();
  const std::string type = AnsiUpperCase(p.TokenText());
  if (type == "BIT" || type == "BITAREA") {
    d.Kind = type == "BIT" ? 1 : 2;
    p.NextToken();  // "("
    p.NextToken();
    if (d.Kind == 1) {
      d.FirstBit = d.LastBit = p.TokenInt();
    } else {
      SplitRange(p.TokenText(), d.FirstBit, d.LastBit);
    }
    p.NextToken();  // ")"
  } else {
    static const std::pair<const char*, uint8_t> kValueTypes[] = {
        {"UNSIGNED8", kPrmUnsigned8}, {"UNSIGNED16", kPrmUnsigned16}, {"UNSIGNED32", kPrmUnsigned32},
        {"SIGNED8", kPrmSigned8},     {"SIGNED16", kPrmSigned16},     {"SIGNED32", kPrmSigned32}};
    d.Kind = 0;
    for (const auto& [name, kind] : kValueTypes)
      if (type == name) d.Kind = kind;
  }
  p.NextToken();
  d.Default = ParseGsdNumber(p.TokenText());
  p.NextToken();
  SplitRange(p.TokenText(), d.Min, d.Max);
  if (PrmKindSigned(d.Kind)) {
    const int width = PrmKindWidth(d.Kind);
    for (int32_t* v : {&d.Default, &d.Min, &d.Max}) *v = SignedOfWidth(*v, width);
  }
  d.TextRef = -1;
  if (SkipToEitherKeyword(p, {"Prm_Text_Ref", "EndExtUserPrmData", "ExtUserPrmData"}, false) &&
      Is(p, "Prm_Text_Ref")) {
    SkipToKeyword(p, "=");
    p.NextToken();
    d.TextRef = ParseGsdNumber(p.TokenText());
  }
}

// Every definition of the file by its reference text (the first block wins).
std::map<std::string, GsdPrmDef> ReadAllDefs(TMemoryStream& m) {
  std::map<std::string, GsdPrmDef> defs;
  m.SetPosition(0);
  TParGSD p(m);
  while (SkipToEitherKeyword(p, {"ExtUserPrmData"}, true)) {
    SkipToKeyword(p, "=");
    p.NextToken();
    const std::string ref = p.TokenText();
    p.NextToken();
    GsdPrmDef d;
    ReadDefBody(p, d);
    defs.emplace(ref, d);
    if (!Is(p, "ExtUserPrmData")) p.NextToken();
  }
  return defs;
}

void SetBits(uint8_t& b, int32_t first, int32_t last, int32_t v) {
  if (first < 0 || last > 7 || last < first) return;
  const uint32_t mask = ((1u << (last - first + 1)) - 1) << first;
  b = static_cast<uint8_t>((b & ~mask) | ((static_cast<uint32_t>(v) << first) & mask));
}

// Default values of the referenced definitions, written over the constant
// bytes, so the first parameters sent are the device's defaults.
void ApplyDefaults(TMemoryStream& m, const std::vector<PrmRef>& refs, PrmBlock& block) {
  if (refs.empty()) return;
  const auto defs = ReadAllDefs(m);
  for (const PrmRef& r : refs) {
    const auto it = defs.find(r.Ref);
    if (it == defs.end() || r.Offset < 0) continue;
    const GsdPrmDef& d = it->second;
    if (d.Kind == 0) continue;
    const int32_t width = std::max(PrmKindWidth(d.Kind), 1);
    block.Reach(int64_t(r.Offset) + width);
    if (r.Offset + width > kMaxPrmBytes) continue;
    std::vector<uint8_t>& bytes = block.bytes;
    if (bytes.size() < static_cast<size_t>(r.Offset + width)) bytes.resize(r.Offset + width, 0);
    uint8_t* at = &bytes[r.Offset];
    switch (d.Kind) {
      case 1: SetBits(*at, d.FirstBit, d.FirstBit, d.Default & 1); break;
      case 2: SetBits(*at, d.FirstBit, d.LastBit, d.Default); break;
      default:
        for (int i = 0; i < width; ++i)
          at[i] = static_cast<uint8_t>(static_cast<uint32_t>(d.Default) >> (8 * (width - 1 - i)));
    }
  }
}

// Positions the parser on the name token of the module, or false.
bool FindModule(TParGSD& p, std::string_view name) {
  while (Find(p, "Module")) {
    SkipToKeyword(p, "=");
    p.NextToken();
    if (SameModuleName(p.TokenText(), name)) return true;
  }
  return false;
}

}  // namespace

// --- Helpers -----------------------------------------------------------------

int PrmKindWidth(uint8_t kind) {
  switch (kind) {
    case kPrmUnsigned8:
    case kPrmSigned8: return 1;
    case kPrmUnsigned16:
    case kPrmSigned16: return 2;
    case kPrmUnsigned32:
    case kPrmSigned32: return 4;
    default: return 0;
  }
}

bool PrmKindSigned(uint8_t kind) { return kind >= kPrmSigned8 && kind <= kPrmSigned32; }

void ClearGsdItems(GsdTextLists& items) {
  for (auto& l : items) l.clear();
}

std::string HexPrefixToDollar(std::string_view text) {
  if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    return "$" + std::string(text.substr(2));
  return std::string(text);
}

int32_t ParseGsdNumber(std::string_view text) {
  if (text.empty()) return 0;
  return kov::TolerantStrToInt(HexPrefixToDollar(text));
}

bool LooksLikeGsdNumber(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') ||
                    c == 'x' || c == 'X';
    if (!ok) return false;
  }
  return true;
}

bool SkipToKeyword(TParGSD& p, std::string_view keyword) {
  while (p.NextToken() != toEOF)
    if (Is(p, keyword)) return true;
  return false;
}

bool SkipToEitherKeyword(TParGSD& p, std::initializer_list<std::string_view> keywords,
                         bool testCurrent) {
  auto match = [&] {
    for (std::string_view k : keywords)
      if (Is(p, k)) return true;
    return false;
  };
  if (testCurrent && match()) return true;
  while (p.NextToken() != toEOF)
    if (match()) return true;
  return false;
}

// Identifier bytes as the Profibus standard defines them. A normal byte
// holds direction (bits 4-5), word unit (bit 6) and length - 1 (bits 0-3).
// A special one (bits 4-5 clear) is followed by an output length byte when
// bit 7 is set, then an input length byte when bit 6 is set, then as many
// maker bytes as its bits 0-3 say.
void CountIdentifierBytes(const std::vector<int32_t>& ids, int32_t& inputs, int32_t& outputs) {
  auto lengthOf = [](int32_t l) { return ((l & 63) + 1) * ((l & 0x40) ? 2 : 1); };
  size_t i = 0;
  while (i < ids.size()) {
    const int32_t b = ids[i++] & 0xFF;
    if ((b & 0x30) == 0) {
      const size_t need = ((b & 0x80) ? 1 : 0) + ((b & 0x40) ? 1 : 0);
      if (ids.size() - i < need) return;  // length bytes missing: nothing counted
      if (b & 0x80) outputs += lengthOf(ids[i++]);
      if (b & 0x40) inputs += lengthOf(ids[i++]);
      i += std::min<size_t>(b & 0x0F, ids.size() - i);
    } else {
      const int32_t count = ((b & 15) + 1) * ((b & 0x40) ? 2 : 1);
      if (b & 0x20) outputs += count;
      if (b & 0x10) inputs += count;
    }
  }
}

// --- Readers of configuration data ------------------------------------------

int32_t ReadMinSlaveInterval(std::string_view file) {
  auto m = LoadGsd(file);
  if (!m) return 30;
  TParGSD p(*m);
  return FindValue(p, "Min_Slave_Intervall") ? p.TokenInt() : 30;
}

int32_t ReadIdentNumber(std::string_view file) {
  auto m = LoadGsd(file);
  if (!m) return 0;
  TParGSD p(*m);
  return FindValue(p, "Ident_Number") ? ParseGsdNumber(p.TokenText()) : 0;
}

int32_t ReadUserPrmDataLen(std::string_view file) {
  auto m = LoadGsd(file);
  if (!m) return 0;
  TParGSD p(*m);
  return FindValue(p, "User_Prm_Data_Len") ? ParseGsdNumber(p.TokenText()) : 0;
}

std::string ReadUserPrmData(std::string_view file, int32_t n) {
  if (n <= 0) return {};
  auto m = LoadGsd(file);
  if (!m) return {};
  TParGSD p(*m);
  if (!FindValue(p, "User_Prm_Data")) return {};
  std::string s;
  std::vector<int32_t> values;
  for (int32_t i = 0; i < n && p.Token() != toEOF; ++i) {
    s += HexPrefixToDollar(p.TokenText());
    values.push_back(ParseGsdNumber(p.TokenText()));
    if (SkipToKeyword(p, ",")) s += ',';
    p.NextToken();
  }
  if (!s.empty() && s.back() == ',') s.pop_back();
  return SlotListText(s, values);
}

std::string ReadHeadPrmDataConst(std::string_view file, ConfDp& rec) {
  rec.PrmData.Clear();
  auto m = LoadGsd(file);
  if (!m) return {};
  PrmBlock bytes;
  std::vector<PrmRef> refs;
  bool found = false;
  {
    TParGSD p(*m);
    while (SkipToEitherKeyword(p, {"Ext_User_Prm_Data_Const", "Ext_User_Prm_Data_Ref", "Module"},
                               true)) {
      if (Is(p, "Module")) {
        SkipToKeyword(p, "EndModule");
      } else if (Is(p, "Ext_User_Prm_Data_Ref")) {
        refs.push_back(ReadRef(p));
        found = true;
      } else {
        ReadConstBlock(p, bytes);
        found = true;
        continue;  // the block ends on the token after its values
      }
      p.NextToken();
    }
  }
  ApplyDefaults(*m, refs, bytes);
  if (!found || bytes.size == 0) return {};
  const std::string text = BytesText(bytes.bytes);
  if (text.size() > kListSlotChars || bytes.size > static_cast<int32_t>(bytes.bytes.size()))
    return ParametersPastSlot(static_cast<size_t>(bytes.size));
  rec.PrmData.SetText(text);
  rec.PrmDataLen = static_cast<WORD>(bytes.bytes.size());
  return {};
}

std::string ReadModuleData(std::string_view file, std::string_view moduleName, ConfDp& rec,
                           int32_t& inputs, int32_t& outputs) {
  inputs = outputs = 0;
  rec.PrmDataLen = 0;
  rec.PrmData.Clear();
  auto m = LoadGsd(file);
  if (!m) return {};
  std::string refusal;
  std::vector<int32_t> ids;
  PrmBlock bytes;
  std::vector<PrmRef> refs;
  bool hasPrm = false;
  {
    TParGSD p(*m);
    if (!FindModule(p, moduleName)) return {};
    p.NextToken();
    const std::string held = rec.PrmInit.Text();
    std::string init;
    while (LooksLikeGsdNumber(p.TokenText())) {
      const int32_t v = ParseGsdNumber(p.TokenText());
      if (v < 0 || v > 255) break;  // no identifier byte: the list ends
      init += HexPrefixToDollar(p.TokenText());
      ids.push_back(v);
      if (p.NextToken() != ',') break;
      p.NextToken();
      init += ',';
    }
    // A list that ends on a comma keeps no dangling one.
    if (!ids.empty() && init.back() == ',') init.pop_back();
    if (held.size() + init.size() > kListSlotChars) init = JoinedDecimal(ids);
    if (held.size() + init.size() > kListSlotChars)
      refusal = std::to_string(ids.size()) + " identifiants : leur liste d\xE9passe les " +
                std::to_string(kListSlotChars) + " caract\xE8res de PrmInit";
    else
      rec.PrmInit.SetText(held + init);
    // The module's block ends at EndModule, or at the next module when the
    // file lacks it.
    while (SkipToEitherKeyword(p, {"Ext_Module_Prm_Data_Len", "Ext_User_Prm_Data_Const",
                                   "Ext_User_Prm_Data_Ref", "EndModule", "Module"},
                               true)) {
      if (Is(p, "EndModule") || Is(p, "Module")) break;
      hasPrm = true;
      if (Is(p, "Ext_Module_Prm_Data_Len")) {
        SkipToKeyword(p, "=");
        p.NextToken();
        bytes.Reserve(p.TokenInt());
      } else if (Is(p, "Ext_User_Prm_Data_Ref")) {
        refs.push_back(ReadRef(p));
      } else {
        ReadConstBlock(p, bytes);
        continue;
      }
      p.NextToken();
    }
  }
  CountIdentifierBytes(ids, inputs, outputs);
  if (!hasPrm) return refusal;
  ApplyDefaults(*m, refs, bytes);
  const std::string text = BytesText(bytes.bytes);
  if (text.size() > kListSlotChars || bytes.size > static_cast<int32_t>(bytes.bytes.size()))
    return refusal.empty() ? ParametersPastSlot(static_cast<size_t>(bytes.size)) : refusal;
  rec.PrmDataLen = static_cast<WORD>(bytes.bytes.size());
  rec.PrmData.SetText(text);
  return refusal;
}

std::optional<GsdLimits> ReadGsdLimits(std::string_view file) {
  auto m = LoadGsd(file);
  if (!m) return std::nullopt;
  GsdLimits limits;
  const struct {
    const char* keyword;
    int32_t GsdLimits::*field;
  } keys[] = {{"Max_Module", &GsdLimits::MaxModule},
              {"Max_Input_Len", &GsdLimits::MaxInputLen},
              {"Max_Output_Len", &GsdLimits::MaxOutputLen},
              {"Max_Data_Len", &GsdLimits::MaxDataLen}};
  TParGSD p(*m);
  // The station's keys stand outside the module blocks; the first of each counts.
  while (SkipToEitherKeyword(p, {"Max_Module", "Max_Input_Len", "Max_Output_Len", "Max_Data_Len", "Module"},
                             true)) {
    if (Is(p, "Module")) {
      SkipToKeyword(p, "EndModule");
      p.NextToken();
      continue;
    }
    for (const auto& k : keys) {
      if (!Is(p, k.keyword)) continue;
      SkipToKeyword(p, "=");
      p.NextToken();
      if (limits.*k.field < 0 && LooksLikeGsdNumber(p.TokenText()))
        limits.*k.field = std::max(0, ParseGsdNumber(p.TokenText()));
      break;
    }
  }
  if (p.Unterminated()) limits.Unread = UnterminatedText(p.UnterminatedLine());
  return limits;
}

std::string GsdReadFault(std::string_view file) {
  auto m = LoadGsd(file);
  if (!m) return {};
  TParGSD p(*m);
  while (p.NextToken() != toEOF) {
  }
  return p.Unterminated() ? UnterminatedText(p.UnterminatedLine()) : std::string();
}

void FillModuleList(std::string_view file, ModuleListFigure& list, GsdModuleListInfo& info) {
  info.VendorName.clear();
  auto m = LoadGsd(file);
  if (!m) return;
  {
    TParGSD p(*m);
    if (FindValue(p, "Vendor_Name")) info.VendorName = p.TokenText();
  }
  std::vector<std::string> names;
  m->SetPosition(0);
  {
    TParGSD p(*m);
    while (Find(p, "Module")) {
      SkipToKeyword(p, "=");
      p.NextToken();
      if (p.Token() == toEOF) break;
      names.push_back(p.TokenText());
    }
  }
  m->SetPosition(0);
  {
    TParGSD p(*m);
    if (FindValue(p, "Modular_Station")) info.ModularStation = p.TokenText() == "1";
  }
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return AnsiCompareText(a, b) < 0;
  });
  const std::string sep(1, '\x01');
  auto head = [&](const std::string& v) { list.AddLine("Pcon" + sep + v + sep + "255" + sep); };
  m->SetPosition(0);
  {
    TParGSD p(*m);
    if (FindValue(p, "OrderNumber")) {
      head(p.TokenText());
    } else {
      m->SetPosition(0);
      TParGSD q(*m);
      while (FindValue(q, "Model_Name")) head(q.TokenText());
    }
  }
  for (const std::string& n : names) list.AddLine(sep + n + sep + "0" + sep + "15");
}

// --- Readers of the identity screen -----------------------------------------

std::string ReadGsdValueText(std::string_view file, std::string_view keyword) {
  auto m = LoadGsd(file);
  if (!m) return "????";
  TParGSD p(*m);
  if (!FindValue(p, keyword)) return "????";
  return p.TokenText();
}

namespace {

// Whether a line ends in a backslash that carries it on to the next one;
// one inside a comment does not.
bool ContinuesOnNextLine(std::string_view line) {
  bool quoted = false;
  size_t end = line.size();
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ';' && !quoted) {
      end = i;
      break;
    }
  }
  if (end < line.size()) return false;
  while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r')) --end;
  return end > 0 && line[end - 1] == '\\';
}

// The file's lines with each continued one joined to the next, as the
// tokenizer reads them: the backslash and the line break taken out.
std::vector<std::string> JoinedLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string joined;
  bool continuing = false;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    joined += line;
    // Quotes are counted from the start of the joined line: a string that
    // goes on is still open on the next one.
    if (ContinuesOnNextLine(joined)) {
      joined.erase(joined.rfind('\\'));
      continuing = true;
      continue;
    }
    lines.push_back(std::move(joined));
    joined.clear();
    continuing = false;
  }
  if (continuing) lines.push_back(std::move(joined));
  return lines;
}

}  // namespace

bool GsdSpeedSupported(std::string_view file, std::string_view keyword) {
  const std::optional<std::string> data = LoadGsdBytes(file);
  if (!data) {
    kov::ShowMessage(kov::MessageIcon::Info, "Erreur", std::string(file) + " Non Trouv\xE9");
    return false;
  }
  auto strip = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
  };
  for (const std::string& whole : JoinedLines(*data)) {
    std::string_view line = strip(whole);
    if (line.substr(0, keyword.size()) != keyword) continue;
    line = strip(line.substr(keyword.size()));
    if (!line.empty()) line.remove_prefix(1);
    line = strip(line);
    return !line.empty() && line[0] == '1';
  }
  return false;
}

// --- Readers of the user-parameter definitions ------------------------------

void ReadPrmTexts(std::string_view file, GsdTextLists& items) {
  auto m = LoadGsd(file);
  if (!m) return;
  TParGSD p(*m);
  while (SkipToEitherKeyword(p, {"PrmText"}, true)) {
    SkipToKeyword(p, "=");
    p.NextToken();
    const int32_t n = ParseGsdNumber(p.TokenText());
    // A block without its end stops at the next one.
    while (SkipToEitherKeyword(p, {"Text", "EndPrmText", "PrmText"}, false) && Is(p, "Text")) {
      p.NextToken();  // "("
      p.NextToken();
      const int32_t v = ParseGsdNumber(p.TokenText());
      SkipToKeyword(p, "=");
      p.NextToken();
      if (n >= 0 && n < kGsdTextListCount) items[n].push_back({p.TokenText(), v});
    }
    if (Is(p, "EndPrmText")) p.NextToken();
  }
}

bool ReadExtUserPrmDataRefs(std::string_view file, GsdTextList& list) {
  list.clear();
  auto m = LoadGsd(file);
  if (!m) return false;
  TParGSD p(*m);
  while (SkipToEitherKeyword(p, {"Ext_User_Prm_Data_Ref", "Module"}, true)) {
    if (Is(p, "Module")) {
      SkipToKeyword(p, "EndModule");
    } else {
      const PrmRef r = ReadRef(p);
      list.push_back({r.Ref, r.Offset});
    }
    p.NextToken();
  }
  return !list.empty();
}

bool ReadModuleExtUserPrmDataRefs(std::string_view file, std::string_view moduleName,
                                  GsdTextList& list) {
  list.clear();
  auto m = LoadGsd(file);
  if (!m) return false;
  TParGSD p(*m);
  if (!FindModule(p, moduleName)) return false;
  while (SkipToEitherKeyword(p, {"Ext_User_Prm_Data_Ref", "EndModule", "Module"}, false) &&
         Is(p, "Ext_User_Prm_Data_Ref")) {
    const PrmRef r = ReadRef(p);
    list.push_back({r.Ref, r.Offset});
  }
  return !list.empty();
}

void ReadExtUserPrmData(std::string_view file, std::string_view refText, GsdPrmDef& def,
                        std::string& name) {
  name = "????";
  auto m = LoadGsd(file);
  if (!m) return;
  TParGSD p(*m);
  while (Find(p, "ExtUserPrmData")) {
    SkipToKeyword(p, "=");
    p.NextToken();
    if (p.TokenText() != refText) continue;
    p.NextToken();
    ReadDefBody(p, def);
    name = def.Name;
    return;
  }
}
