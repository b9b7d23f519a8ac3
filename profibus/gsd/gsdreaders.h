// Readers of GSD device-description files: each loads the file, walks its
// tokens from the start for the keywords it needs, and gives the values the
// configuration records and the parameter screens use. They keep nothing of
// their own: what they fill (a record, the text lists, what the module list
// says of its station) is the caller's and handed to them.
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/wintypes.h"
#include "profibus/config/stationlimits.h"
#include "profibus/gsd/gsdparser.h"

// A list text with its associated number (a value name and its value, or a
// reference text and its byte offset).
struct GsdTextItem {
  std::string Text;
  int32_t Value = 0;
};
using GsdTextList = std::vector<GsdTextItem>;

constexpr int kGsdTextListCount = 501;
// The GSD text lists by number 0..500, filled by ReadPrmTexts.
using GsdTextLists = std::array<GsdTextList, kGsdTextListCount>;

// What FillModuleList finds beside the list's lines. A file that does not
// say whether its station is modular leaves ModularStation as the file read
// before it left it, so a screen keeps one of these across the files it lists.
struct GsdModuleListInfo {
  std::string VendorName;
  bool ModularStation = false;
};

// The module list of the main screen, as FillModuleList needs it.
class ModuleListFigure {
 public:
  virtual ~ModuleListFigure() = default;
  virtual void AddLine(std::string_view line) = 0;
};

// --- Helpers -----------------------------------------------------------------

// Characters of a record's text slot.
constexpr size_t kListSlotChars = sizeof(TextSlot::Chars);

void ClearGsdItems(GsdTextLists& items);
std::string HexPrefixToDollar(std::string_view text);
int32_t ParseGsdNumber(std::string_view text);
bool LooksLikeGsdNumber(std::string_view text);
// Advances until a token (not a string) reads as the keyword, letter case
// aside, or the text ends.
bool SkipToKeyword(TParGSD& p, std::string_view keyword);
// The same for the first of several keywords; testCurrent looks at the
// current token before advancing.
bool SkipToEitherKeyword(TParGSD& p, std::initializer_list<std::string_view> keywords,
                         bool testCurrent);

// Byte counts of a module's identifier (configuration) bytes.
void CountIdentifierBytes(const std::vector<int32_t>& ids, int32_t& inputs, int32_t& outputs);

// --- Readers of configuration data ------------------------------------------

// Every reader takes a regular file of a sane size only: any other name
// (a pipe, a device, a folder) reads as a missing file.

int32_t ReadMinSlaveInterval(std::string_view file);  // 30 when absent
int32_t ReadIdentNumber(std::string_view file);       // 0 when absent
int32_t ReadUserPrmDataLen(std::string_view file);    // 0 when absent
// The lists below are written as the file writes their numbers ("0x" as
// "$") when that fits a record's text slot, else as decimal numbers, so that
// a record's text always holds every byte its count says.

// The first n values of User_Prm_Data; longer than kListSlotChars when even
// the decimal form does not fit a slot.
std::string ReadUserPrmData(std::string_view file, int32_t n);
// Fills PrmData and PrmDataLen of the record from the station's parameter
// blocks outside modules; PrmDataLen stays when there are none. Returns why
// the bytes do not fit PrmData (the record's PrmData is then empty), or
// nothing.
std::string ReadHeadPrmDataConst(std::string_view file, ConfDp& rec);
// Sets PrmInit (appended to), PrmDataLen and PrmData of the record from the
// module's block and gives its input and output byte counts. Returns why
// the identifiers or the parameter bytes do not fit their slot (what does
// not fit is then left out of the record), or nothing.
std::string ReadModuleData(std::string_view file, std::string_view moduleName, ConfDp& rec,
                           int32_t& inputs, int32_t& outputs);
void FillModuleList(std::string_view file, ModuleListFigure& list, GsdModuleListInfo& info);
// Max_Module, Max_Input_Len, Max_Output_Len and Max_Data_Len of the station
// (-1 for each the file does not state), and why the file was not read to
// its end; nothing when the file is missing.
std::optional<GsdLimits> ReadGsdLimits(std::string_view file);
// Why the file cannot be read to its end (a string without its closing
// quote); empty when it can, or when it is missing.
std::string GsdReadFault(std::string_view file);

// --- Readers of the identity screen -----------------------------------------

// "????" when the file or keyword is missing.
std::string ReadGsdValueText(std::string_view file, std::string_view keyword);
// The line of the keyword (letter case as written) has the value 1.
bool GsdSpeedSupported(std::string_view file, std::string_view keyword);

// --- Readers of the user-parameter definitions ------------------------------

// The parameter kinds of the value types.
constexpr uint8_t kPrmBit = 1, kPrmBitArea = 2, kPrmUnsigned8 = 3, kPrmUnsigned16 = 4, kPrmUnsigned32 = 5,
                  kPrmSigned8 = 6, kPrmSigned16 = 7, kPrmSigned32 = 8;
// Bytes of a value kind (1, 2 or 4); 0 for the bit kinds and the others.
int PrmKindWidth(uint8_t kind);
bool PrmKindSigned(uint8_t kind);

// One parameter definition of the parameter screens.
struct GsdPrmDef {
  std::string Name;
  // 1 bit, 2 bit range, 3/4/5 one/two/four bytes unsigned, 6/7/8 one/two/four
  // bytes signed (two's complement), 0 other.
  uint8_t Kind = 0;
  int32_t FirstBit = 0;
  int32_t LastBit = 0;
  // As the file writes them, those of a signed kind as signed numbers (one
  // written as the width's bits, 0xFF80 for a Signed16, reads as -128); an
  // unsigned one past 2^31 - 1 keeps its 32 bits.
  int32_t Default = 0;
  int32_t Min = 0;
  int32_t Max = 0;
  int32_t TextRef = -1;
};

// Adds the file's text lists to those of their numbers.
void ReadPrmTexts(std::string_view file, GsdTextLists& items);
bool ReadExtUserPrmDataRefs(std::string_view file, GsdTextList& list);
bool ReadModuleExtUserPrmDataRefs(std::string_view file, std::string_view moduleName,
                                  GsdTextList& list);
// name := "????", or the definition's name when a block of that reference is
// found; def is left as it was when none is.
void ReadExtUserPrmData(std::string_view file, std::string_view refText, GsdPrmDef& def,
                        std::string& name);
