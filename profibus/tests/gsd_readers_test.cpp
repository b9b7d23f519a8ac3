/*
 * Tests the GSD readers, each of which opens a file by path and returns one kind of value. These
 * are identity keys, head parameter bytes, module identifiers and parameter bytes written into a
 * configuration record, module list lines handed to a ModuleListFigure, text lists, parameter
 * definitions, station limits and read faults. The fixture writes the sample files into a
 * temporary folder, catches every message box in messages_, and uses row 5 of SlaveConfTable as a
 * scratch record, cleared before each module read.
 */
#include "profibus/gsd/gsdreaders.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/tests/support/temp_dir.h"
#include "profibus/config/dpconfig.h"
#include "platform/system/messagesink.h"
#include "profibus/tests/gsd_fixtures.h"

namespace {

using gsdfix::kCompact;
using gsdfix::kModular;

// One fault per module. A has no EndModule and a constant past one byte, B only declares a length,
// and C has an identifier past one byte. The head length has eleven digits, and the last name
// never closes its quote, which ends the text for every reader.
const char kFaulty[] =
    "Module = \"A\" 0x13\n"
    "Ext_User_Prm_Data_Const(0) = 0x01,0x1FF,0x02\n"
    "Module = \"B\" 0x23\n"
    "Ext_Module_Prm_Data_Len = 2\n"
    "EndModule\n"
    "Module = \"C\" 0x13,0x100,0x23\n"
    "EndModule\n"
    "User_Prm_Data_Len = 99999999999\n"
    "Module = \"Open 0x13\n"
    "EndModule\n";

// Keeps each line FillModuleList hands over, in order.
struct Lines : ModuleListFigure {
  std::vector<std::string> lines;
  void AddLine(std::string_view l) override { lines.emplace_back(l); }
};

// The exact lines FillModuleList is expected to add, with fields separated by the byte 0x01. The
// head line carries the order number, or the model name when the file has none, and each module
// gets one line with its name.
std::string Head(const std::string& v) { return "Pcon\x01" + v + "\x01" "255\x01"; }
std::string Mod(const std::string& v) { return "\x01" + v + "\x01" "0\x01" "15"; }

class GsdReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    modular_ = Write("MODULAR.GSD", kModular);
    compact_ = Write("compact.gsd", kCompact);
    faulty_ = Write("faulty.gsd", kFaulty);
    oldSink_ = kov::SetMessageSink([this](kov::MessageIcon, std::string_view c, std::string_view t,
                                          std::string_view) {
      messages_.push_back(std::string(c) + "|" + std::string(t));
    });
    ClearRow();
  }
  void TearDown() override {
    kov::SetMessageSink(oldSink_);
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    // Written in binary so CRLF line ends and 1252 bytes reach the file unchanged.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Zeroes the whole scratch record, so texts and lengths left by an earlier read never leak into
  // the next.
  static void ClearRow() { std::memset(&SlaveConfTable[5], 0, sizeof(ConfDp)); }
  struct Module {
    std::string init, data;
    int len, in, out;
  };
  // in and out start at -1, so the expectations show that the reader sets them even for a module
  // it does not find. The record's texts and length are then copied out.
  static Module ReadModule(const std::string& file, const std::string& name) {
    ClearRow();
    int32_t in = -1, out = -1;
    ReadModuleData(file, name, SlaveConfTable[5], in, out);
    const ConfDp& r = SlaveConfTable[5];
    return {r.PrmInit.Text(), r.PrmData.Text(), r.PrmDataLen, in, out};
  }

  TempDir tmp_;
  // Initialised from tmp_, which must stay declared before it so that the folder exists when its
  // path is taken.
  std::string dir_ = tmp_.path();
  GsdModuleListInfo info_;
  GsdTextLists GsdItems;
  std::string  modular_, compact_, faulty_;
  std::vector<std::string> messages_;
  kov::MessageSink oldSink_;
};

// Only a 0x or 0X prefix becomes $. ParseGsdNumber reads hex and decimal, and reads an empty text
// as 0. LooksLikeGsdNumber accepts bare hex digits but no $, no sign and no non-hex letter.
TEST(GsdHelpers, NumbersAndPrefixes) {
  EXPECT_EQ(HexPrefixToDollar("0x1A"), "$1A");
  EXPECT_EQ(HexPrefixToDollar("0X1A"), "$1A");
  EXPECT_EQ(HexPrefixToDollar("0"), "0");
  EXPECT_EQ(HexPrefixToDollar("x1A"), "x1A");
  EXPECT_EQ(ParseGsdNumber(""), 0);
  EXPECT_EQ(ParseGsdNumber("0x1A"), 26);
  EXPECT_EQ(ParseGsdNumber("26"), 26);
  for (const char* yes : {"0", "0x1F", "AB", "19"}) EXPECT_TRUE(LooksLikeGsdNumber(yes)) << yes;
  for (const char* no : {"", "$1F", "-1", "0x1G", "EndModule"}) EXPECT_FALSE(LooksLikeGsdNumber(no)) << no;
}

// In identifier bytes 0x13 is four input bytes, 0x23 four output bytes and 0x31 two each way. A
// set word bit doubles the count, so 0xD1 is two words in. A special byte is followed by its
// length bytes, output before input: 0xC0,0x41,0x03 gives 4 out in words and 4 in, and the next
// 0x13 adds 4 in, making 8. In 0x42,0x05 the length byte means 6 in; the two maker bytes are
// skipped and 0x13 adds 4, giving 10. A list cut short before a length byte counts nothing at all.
TEST(GsdHelpers, IdentifierByteCounts) {
  struct Case {
    std::vector<int32_t> ids;
    int in, out;
  } cases[] = {
      {{0x13, 0x23}, 4, 4},
      {{0x80, 0x03}, 0, 4},          // special format, output length byte
      {{0xF1}, 4, 4},                // two words each way
      {{0xD1}, 4, 0},                // two words in
      {{0xC0, 0x01, 0x03}, 4, 2},    // output length, then input length
      {{0xC0, 0x41, 0x03, 0x13}, 8, 4},  // words; counting goes on after
      {{0x42, 0x05, 0xAA, 0xBB, 0x13}, 10, 0},  // two maker bytes skipped
      {{0x00, 0x13}, 4, 0},
      {{0x13, 0x00, 0x23}, 4, 4},
      {{0x31}, 2, 2},
      {{0x80}, 0, 0},                // its length byte is missing
      {{0xC0, 0x01}, 0, 0},
      {{}, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t in = 0, out = 0;
    CountIdentifierBytes(c.ids, in, out);
    EXPECT_EQ(in, c.in) << ::testing::PrintToString(c.ids);
    EXPECT_EQ(out, c.out) << ::testing::PrintToString(c.ids);
  }
}

TEST_F(GsdReaders, CompactStation) {
  EXPECT_EQ(ReadIdentNumber(compact_), 0xC1);
  EXPECT_EQ(ReadMinSlaveInterval(compact_), 6);
  EXPECT_EQ(ReadUserPrmDataLen(compact_), 3);
  // Hex values come back with $ and the decimal 20 as written. A count of 0 gives an empty text.
  EXPECT_EQ(ReadUserPrmData(compact_, 3), "$00,$0A,20");
  EXPECT_EQ(ReadUserPrmData(compact_, 0), "");
  // More values asked for than written: the following tokens count.
  EXPECT_EQ(ReadUserPrmData(compact_, 4), "$00,$0A,20,$21");
  const Module m = ReadModule(compact_, "16 E/A Kompakt");
  EXPECT_EQ(m.init, "$11,$21");
  EXPECT_EQ(m.in, 2);
  EXPECT_EQ(m.out, 2);
  EXPECT_EQ(m.data, "");
  EXPECT_EQ(m.len, 0);

  // The compact file has no Modular_Station key, so the flag keeps what it held.
  info_.ModularStation = true;  // left from a modular file read before
  Lines list;
  FillModuleList(compact_, list, info_);
  EXPECT_EQ(info_.VendorName, "Kovant \xC9lectrique");
  EXPECT_TRUE(info_.ModularStation);
  EXPECT_EQ(list.lines, (std::vector<std::string>{Head("KC 16 Ein/Aus"), Mod("16 E/A Kompakt")}));
}

TEST_F(GsdReaders, ModularStationList) {
  info_.ModularStation = false;
  Lines list;
  FillModuleList(modular_, list, info_);
  EXPECT_EQ(info_.VendorName, "Soci\xE9t\xE9 Kovant");
  EXPECT_TRUE(info_.ModularStation);
  EXPECT_EQ(list.lines, (std::vector<std::string>{Head("KM-200-01"), Mod("8 DI"), Mod("Analog In 4"),
                                                  Mod("mixed special"), Mod("Zero len")}));
  EXPECT_TRUE(messages_.empty());
}

// Names match whatever their letter case and trailing blanks. For Analog In 4, the constants 01 02
// 03 are laid at byte 0 and parameter 4 puts its default 5 over byte 1; 0x53 is four input words,
// 8 bytes. The mixed module's identifiers run on past a backslash to 0x13, giving 8 in and 2 out.
// A module that is not found leaves the texts empty and both counts at 0.
TEST_F(GsdReaders, ModulesWithIdentifiersAndParameters) {
  struct Case {
    const char* name;
    Module want;
  } cases[] = {
      {"8 DI", {"$10", "", 0, 1, 0}},
      // Length 3, constants at 0, the referenced default 5 over byte 1.
      {"analog in 4  ", {"$53", "$01,$05,$03", 3, 8, 0}},
      {"mixed special", {"$C0,$01,$03,$13", "", 0, 8, 2}},
      {"Zero len", {"$00", "", 0, 0, 0}},
      {"No such module", {"", "", 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Module m = ReadModule(modular_, c.name);
    EXPECT_EQ(m.init, c.want.init);
    EXPECT_EQ(m.data, c.want.data);
    EXPECT_EQ(m.len, c.want.len);
    EXPECT_EQ(m.in, c.want.in);
    EXPECT_EQ(m.out, c.want.out);
  }
  // The identifier text is added to what the record held.
  SlaveConfTable[5].PrmInit.SetText("$13,");
  int32_t in = 0, out = 0;
  ReadModuleData(modular_, "8 DI", SlaveConfTable[5], in, out);
  EXPECT_EQ(SlaveConfTable[5].PrmInit.Text(), "$13,$10");
}

// References 1, 2 and 3 sit at bytes 0, 1 and 2, and the Unsigned16 one spills into byte 3, so all
// four constant bytes change. The compact file has no head constants, so both the text and the
// length stay as they were.
TEST_F(GsdReaders, HeadParametersCarryTheDefaults) {
  SlaveConfTable[5].PrmDataLen = 9;
  ReadHeadPrmDataConst(modular_, SlaveConfTable[5]);
  // 0x80 with bit 3 set, bits 4-7 = 2, then 1000 big-endian.
  EXPECT_EQ(SlaveConfTable[5].PrmData.Text(), "$88,$20,$03,$E8");
  EXPECT_EQ(int{SlaveConfTable[5].PrmDataLen}, 4);

  SlaveConfTable[5].PrmDataLen = 9;
  ReadHeadPrmDataConst(compact_, SlaveConfTable[5]);
  EXPECT_EQ(SlaveConfTable[5].PrmData.Text(), "");
  EXPECT_EQ(int{SlaveConfTable[5].PrmDataLen}, 9);
}

// n items of the text joined by ",".
std::string Repeated(const std::string& item, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? "," : "") + item;
  return s;
}

// Lists past what "$hh" items fit in a record's 255 characters are written
// in decimal, so the text holds every byte its count says; a list that does
// not fit that way either is refused, and its record keeps none of it.
TEST_F(GsdReaders, ListsPastTheSlotAreWrittenShorterOrRefused) {
  // Sizes are chosen around the 255-character slot. 100 bytes take 399 characters as $00 but only
  // 199 as decimal 0, 60 as $00 take 239 and stay hex, and 80 zero identifiers take 159 in
  // decimal. 150 identifiers of 16 would need 449 and 100 parameters of 200 would need 399 even in
  // decimal. A constant at byte 240 or a two-byte reference at 250 stretches the block to 241 or
  // 252 bytes of zeros, which fits in no form.
  const std::string file = Write("LONG.GSD",
      "User_Prm_Data_Len = 100\n"
      "User_Prm_Data = " + Repeated("0x00", 100) + "\n"
      "Ext_User_Prm_Data_Const(0) = " + Repeated("0xFF", 70) + "\n"
      "Module = \"92 prm\" 0x13\n"
      "Ext_Module_Prm_Data_Len = 92\n"
      "Ext_User_Prm_Data_Const(64) = 0x02,0x0C,0x10,0x10,0x01\n"
      "EndModule\n"
      "Module = \"80 ids\" " + Repeated("0x00", 80) + "\n"
      "EndModule\n"
      "Module = \"150 ids\" " + Repeated("0x10", 150) + "\n"
      "EndModule\n"
      "Module = \"100 prm\" 0x13\n"
      "Ext_User_Prm_Data_Const(0) = " + Repeated("0xC8", 100) + "\n"
      "EndModule\n"
      "Module = \"244 prm\" 0x13\n"
      "Ext_Module_Prm_Data_Len = 244\n"
      "EndModule\n"
      "Module = \"const at 240\" 0x13\n"
      "Ext_User_Prm_Data_Const(240) = 0x01\n"
      "EndModule\n"
      "ExtUserPrmData = 7 \"Word\"\n"
      "Unsigned16 1000 0-60000\n"
      "EndExtUserPrmData\n"
      "Module = \"ref at 250\" 0x13\n"
      "Ext_User_Prm_Data_Ref(250) = 7\n"
      "EndModule\n");
  EXPECT_EQ(ReadUserPrmData(file, 100), Repeated("0", 100));
  EXPECT_EQ(ReadUserPrmData(file, 60), Repeated("$00", 60)) << "a list that fits is kept as written";

  // The 92 bytes are zeros around five constants at byte 64. In hex they would take 367 characters
  // and in decimal 186, so the decimal form is kept.
  const Module prm92 = ReadModule(file, "92 prm");
  EXPECT_EQ(prm92.data, Repeated("0", 64) + ",2,12,16,16,1," + Repeated("0", 23));
  EXPECT_EQ(prm92.len, 92);
  EXPECT_EQ(prm92.init, "$13");

  const Module ids80 = ReadModule(file, "80 ids");
  EXPECT_EQ(ids80.init, Repeated("0", 80));

  const struct {
    const char* module;
    const char* refused;
    std::string init;
    int in;
  } refusals[] = {
      {"150 ids", "150 identifiants : leur liste d\xE9passe les 255 caract\xE8res de PrmInit", "", 150},
      {"100 prm", "100 octets de param\xE8tres : leur liste d\xE9passe les 255 caract\xE8res de PrmData", "$13", 4},
      // Blocks past what one Set_Prm carries are told by their own size.
      {"244 prm", "244 octets de param\xE8tres : leur liste d\xE9passe les 255 caract\xE8res de PrmData", "$13", 4},
      {"const at 240", "241 octets de param\xE8tres : leur liste d\xE9passe les 255 caract\xE8res de PrmData", "$13", 4},
      {"ref at 250", "252 octets de param\xE8tres : leur liste d\xE9passe les 255 caract\xE8res de PrmData", "$13", 4},
  };
  // A refused list leaves its record with no parameter text and zero length. The identifiers,
  // which fit, are still kept and counted; for the 150 ids the input count is set although their
  // text is refused.
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.module);
    ClearRow();
    int32_t in = 0, out = 0;
    EXPECT_EQ(ReadModuleData(file, c.module, SlaveConfTable[5], in, out), c.refused);
    EXPECT_EQ(SlaveConfTable[5].PrmInit.Text(), c.init);
    EXPECT_EQ(SlaveConfTable[5].PrmData.Text(), "");
    EXPECT_EQ(int{SlaveConfTable[5].PrmDataLen}, 0);
    EXPECT_EQ(in, c.in);
  }

  // 70 bytes of 255: four characters each, past the slot in any form.
  ClearRow();
  SlaveConfTable[5].PrmDataLen = 9;
  EXPECT_EQ(ReadHeadPrmDataConst(file, SlaveConfTable[5]),
            "70 octets de param\xE8tres : leur liste d\xE9passe les 255 caract\xE8res de PrmData");
  EXPECT_EQ(SlaveConfTable[5].PrmData.Text(), "");
}

// A maker's file that carries its texts on over lines (a backslash at the
// line's end) before the station's and a module's parameter blocks: every
// reader reads what follows as the file means it, and a key written inside
// a continued text is no key.
const char kContinued[] =
    "#Profibus_DP\r\n"
    "Vendor_Name = \"Kovant \\\r\n"
    "Automation\"\r\n"
    "Info_Text = \"A station whose texts go on over lines; \\\r\n"
    "12M_supp = 1 is no key here, \\\r\n"
    "nor is User_Prm_Data_Len = 9.\"\r\n"
    "Ident_Number = 0x0C7A\r\n"
    "12M_supp = 0\r\n"
    "OrderNumber = \"KC-\\\r\n"
    "300\"\r\n"
    "Modular_Station = 1\r\n"
    "User_Prm_Data_Len = 3\r\n"
    "User_Prm_Data = 0x05,0x06,0x07\r\n"
    "Module = \"4 words \\\r\n"
    "in\" 0x53\r\n"
    "Info_Text = \"goes \\\n"
    "on\"\r\n"
    "Ext_Module_Prm_Data_Len = 2\r\n"
    "Ext_User_Prm_Data_Const(0) = 0x11,0x22\r\n"
    "EndModule\r\n";

// Keys written inside the continued Info_Text must not be seen, so the length is the later 3 and
// 12M_supp stays unsupported. Names continued over lines come back joined, and a file read to its
// end reports no fault.
TEST_F(GsdReaders, TextsContinuedOverLinesHideNothingAfterThem) {
  const std::string file = Write("CONT.GSD", kContinued);
  EXPECT_EQ(ReadGsdValueText(file, "Vendor_Name"), "Kovant Automation");
  EXPECT_EQ(ReadIdentNumber(file), 0x0C7A);
  EXPECT_EQ(ReadUserPrmDataLen(file), 3);
  EXPECT_EQ(ReadUserPrmData(file, 3), "$05,$06,$07");
  Lines list;
  FillModuleList(file, list, info_);
  EXPECT_EQ(list.lines, (std::vector<std::string>{Head("KC-300"), Mod("4 words in")}));
  EXPECT_EQ(info_.VendorName, "Kovant Automation");
  EXPECT_TRUE(info_.ModularStation);
  const Module m = ReadModule(file, "4 words in");
  EXPECT_EQ((std::vector<std::string>{m.init, m.data}), (std::vector<std::string>{"$53", "$11,$22"}));
  EXPECT_EQ((std::vector<int>{m.len, m.in, m.out}), (std::vector<int>{2, 8, 0}));
  EXPECT_FALSE(GsdSpeedSupported(file, "12M_supp"));
  EXPECT_EQ(GsdReadFault(file), "");
  const std::optional<GsdLimits> limits = ReadGsdLimits(file);
  ASSERT_TRUE(limits);
  EXPECT_EQ(limits->Unread, "");
  EXPECT_TRUE(messages_.empty());
}

// A string that truly ends without its quote: the file is not read to its
// end, which the readers that decide about a station say.
TEST_F(GsdReaders, AFileNotReadToItsEndSaysWhere) {
  const std::string file = Write("BAD.GSD",
                                 "#Profibus_DP\r\n"
                                 "Model_Name = \"KBAD\r\n"
                                 "User_Prm_Data_Len = 3\r\n"
                                 "User_Prm_Data = 1,2,3\r\n");
  const std::string why = "cha\xEEne sans guillemet de fin, ligne 2 : la suite du fichier n'est pas lue";
  EXPECT_EQ(GsdReadFault(file), why);
  const std::optional<GsdLimits> limits = ReadGsdLimits(file);
  ASSERT_TRUE(limits);
  EXPECT_EQ(limits->Unread, why);
  EXPECT_EQ(GsdReadFault(dir_ + "/missing.gsd"), "");
}

// Names that are no regular file of a sane size read as missing files: a
// pipe is not waited on, a device is not read for ever. Each is read in a
// child that an alarm ends, so that a reader that hangs fails the test.
TEST_F(GsdReaders, NamesThatAreNoRegularFileReadAsMissing) {
  // Each name is read in a forked child, so a block on the FIFO or an endless read of /dev/zero
  // ends in the alarm's signal, which WIFEXITED catches in the parent. messages_ is cleared before
  // GsdSpeedSupported so that only its single not-found box is checked. The child ends with _exit
  // so nothing of the test framework runs a second time.
  const std::string pipe = dir_ + "/PIPE.GSD";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string folder = dir_ + "/FOLDER.GSD";
  std::filesystem::create_directory(folder);
  // Past the size any device description has: a sparse file.
  const std::string huge = Write("HUGE.GSD", "Ident_Number = 0x1234\r\nMin_Slave_Intervall = 6\r\n");
  // One byte past 16 MiB, made sparse by resize_file so it takes no disk space; its first lines
  // are still valid keys.
  std::filesystem::resize_file(huge, (16u << 20) + 1);
  for (const std::string& name : {pipe, std::string("/dev/zero"), folder, huge}) {
    SCOPED_TRACE(name);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      alarm(30);
      Lines list;
      FillModuleList(name, list, info_);
      const std::optional<GsdLimits> limits = ReadGsdLimits(name);
      messages_.clear();
      const bool speed = GsdSpeedSupported(name, "9.6_supp");
      const bool ok = ReadIdentNumber(name) == 0 && ReadMinSlaveInterval(name) == 30 && list.lines.empty() &&
                      !limits && GsdReadFault(name).empty() && ReadGsdValueText(name, "Vendor_Name") == "????" &&
                      !speed && messages_ == std::vector<std::string>{"Erreur|" + name + " Non Trouv\xE9"};
      _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
  }
}

// GsdItems is indexed by PrmText number, each entry holding Value and Text. The reference lists
// give the parameter number as Text and its byte offset as Value, and return false when a file or
// module has none. Kind reads 1 for Bit, 2 for BitArea, 3 for Unsigned8 and 4 for Unsigned16, and
// TextRef is -1 without Prm_Text_Ref.
TEST_F(GsdReaders, ParameterDefinitionsAndTexts) {
  ClearGsdItems(GsdItems);
  ReadPrmTexts(modular_, GsdItems);
  ASSERT_EQ(GsdItems[1].size(), 2u);
  EXPECT_EQ(GsdItems[1][1].Text, "On");
  EXPECT_EQ(GsdItems[1][1].Value, 1);
  ASSERT_EQ(GsdItems[2].size(), 3u);
  EXPECT_EQ(GsdItems[2][2].Text, "Fast");
  ClearGsdItems(GsdItems);
  EXPECT_TRUE(GsdItems[2].empty());

  GsdTextList refs;
  EXPECT_TRUE(ReadExtUserPrmDataRefs(modular_, refs));
  ASSERT_EQ(refs.size(), 3u);
  EXPECT_EQ(refs[2].Text, "3");
  EXPECT_EQ(refs[2].Value, 2);
  EXPECT_TRUE(ReadModuleExtUserPrmDataRefs(modular_, "Analog In 4", refs));
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0].Text, "4");
  EXPECT_EQ(refs[0].Value, 1);
  EXPECT_FALSE(ReadModuleExtUserPrmDataRefs(modular_, "8 DI", refs));
  EXPECT_FALSE(ReadExtUserPrmDataRefs(compact_, refs));

  struct Case {
    const char* ref;
    const char* name;
    int kind, first, last, min, max, textRef;
  } cases[] = {
      {"1", "Diagnosis", 1, 3, 3, 0, 1, 1},
      {"2", "Filter", 2, 4, 7, 0, 15, 2},
      {"3", "Scan time", 4, 0, 0, 10, 60000, -1},
      {"4", "Word count", 3, 0, 0, 1, 10, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ref);
    GsdPrmDef d;
    std::string name;
    ReadExtUserPrmData(modular_, c.ref, d, name);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(d.Kind, c.kind);
    EXPECT_EQ(d.FirstBit, c.first);
    EXPECT_EQ(d.LastBit, c.last);
    EXPECT_EQ(d.Min, c.min);
    EXPECT_EQ(d.Max, c.max);
    EXPECT_EQ(d.TextRef, c.textRef);
  }
  GsdPrmDef d;
  d.Name = "kept";
  std::string name;
  ReadExtUserPrmData(modular_, "9", d, name);
  EXPECT_EQ(name, "????");
  EXPECT_EQ(d.Name, "kept");
}

// Signed parameters are kinds of their own, read as signed numbers (a
// default written as the width's bits too), and their defaults go over the
// constant bytes in two's complement, most significant byte first.
TEST_F(GsdReaders, SignedParametersAndTheirDefaults) {
  const std::string file = Write("SIGNED.GSD", gsdfix::kSigned);
  struct Case {
    const char* ref;
    const char* name;
    int kind, dflt, min, max, textRef;
  } cases[] = {
      {"10", "Offset", kPrmSigned8, -2, -100, 100, -1},
      {"11", "Upper limit", kPrmSigned16, 32511, -32768, 32767, -1},
      {"12", "Lower limit", kPrmSigned16, -32512, -32768, 32767, -1},
      {"13", "Scale", kPrmSigned32, -100000, -1000000, 1000000, -1},
      {"14", "Period", kPrmUnsigned16, 1000, 300, 2000, 3},
      {"16", "Trim", kPrmSigned16, -1, -200, -1, 5},
      {"17", "Bias", kPrmSigned16, -128, -32768, 32767, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ref);
    GsdPrmDef d;
    std::string name;
    ReadExtUserPrmData(file, c.ref, d, name);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(d.Kind, c.kind);
    EXPECT_EQ(d.Default, c.dflt);
    EXPECT_EQ(d.Min, c.min);
    EXPECT_EQ(d.Max, c.max);
    EXPECT_EQ(d.TextRef, c.textRef);
  }
  // FE | 7E FF | 81 00 | FF FE 79 60 | 03 E8 | 23 23 | FF FF | FF 80
  const Module m = ReadModule(file, "AI signed");
  // Eight defaults of 1, 2, 2, 4, 2, 2, 2 and 2 bytes make 17; -100000 as 32 bits is FF FE 79 60.
  EXPECT_EQ(m.data, "$FE,$7E,$FF,$81,$00,$FF,$FE,$79,$60,$03,$E8,$23,$23,$FF,$FF,$FF,$80");
  EXPECT_EQ(m.len, 17);
  EXPECT_EQ(m.in, 4);
  ReadHeadPrmDataConst(file, SlaveConfTable[5]);
  EXPECT_EQ(SlaveConfTable[5].PrmData.Text(), "$FE,$81,$00");
  EXPECT_EQ(int{SlaveConfTable[5].PrmDataLen}, 3);
  // Text values above a byte and below zero are read whole.
  ClearGsdItems(GsdItems);
  ReadPrmTexts(file, GsdItems);
  ASSERT_EQ(GsdItems[4].size(), 3u);
  EXPECT_EQ(GsdItems[4][1].Value, 9000);
  ASSERT_EQ(GsdItems[5].size(), 2u);
  EXPECT_EQ(GsdItems[5][1].Value, -200);
}

TEST_F(GsdReaders, IdentityTexts) {
  EXPECT_EQ(ReadGsdValueText(modular_, "ident_number"), "0x1234");
  EXPECT_EQ(ReadGsdValueText(modular_, "Vendor_Name"), "Soci\xE9t\xE9 Kovant");
  EXPECT_EQ(ReadGsdValueText(compact_, "GSD_Revision"), "????");
  EXPECT_EQ(ReadGsdValueText(dir_ + "/none.gsd", "Vendor_Name"), "????");
  EXPECT_TRUE(GsdSpeedSupported(modular_, "9.6_supp"));
  EXPECT_FALSE(GsdSpeedSupported(modular_, "12M_supp"));
  EXPECT_FALSE(GsdSpeedSupported(modular_, "9.6_SUPP"));
  EXPECT_TRUE(messages_.empty());
  EXPECT_FALSE(GsdSpeedSupported(dir_ + "/none.gsd", "9.6_supp"));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "Erreur|" + dir_ + "/none.gsd Non Trouv\xE9");
}

// A Windows path with a drive letter, backslashes and a lower-case name still finds the file
// written as MODULAR.GSD.
TEST_F(GsdReaders, WindowsPathsAndMissingFiles) {
  std::string win = "C:" + dir_ + "/modular.gsd";
  for (char& c : win)
    if (c == '/') c = '\\';
  EXPECT_EQ(ReadIdentNumber(win), 0x1234);

  // A missing file gives 30 for the slave interval and 0 or an empty text elsewhere, and
  // FillModuleList clears the vendor name left in info_.
  const std::string none = dir_ + "/none.gsd";
  EXPECT_EQ(ReadMinSlaveInterval(none), 30);
  EXPECT_EQ(ReadIdentNumber(none), 0);
  EXPECT_EQ(ReadUserPrmDataLen(none), 0);
  EXPECT_EQ(ReadUserPrmData(none, 3), "");
  EXPECT_EQ(ReadModule(none, "8 DI").in, 0);
  info_.VendorName = "old";
  Lines list;
  FillModuleList(none, list, info_);
  EXPECT_EQ(info_.VendorName, "");
  EXPECT_TRUE(list.lines.empty());
  EXPECT_EQ(ReadMinSlaveInterval(compact_ + "x"), 30);
}

TEST_F(GsdReaders, FaultyFileGivesBoundedValues) {
  // A constant that is no byte ends the block; a module without EndModule
  // stops at the next one.
  Module a = ReadModule(faulty_, "A");
  EXPECT_EQ(a.in, 4);
  EXPECT_EQ(a.data, "$01");
  EXPECT_EQ(a.len, 1);
  Module b = ReadModule(faulty_, "B");
  EXPECT_EQ(b.out, 4);
  EXPECT_EQ(b.data, "$00,$00");
  Module c = ReadModule(faulty_, "C");
  EXPECT_EQ(c.init, "$13");
  EXPECT_EQ(c.in, 4);
  EXPECT_EQ(c.out, 0);
  // The eleven-digit length is cut to 999999999, the same bound TokenInt gives.
  EXPECT_EQ(ReadUserPrmDataLen(faulty_), 999999999);
  // A huge count ends with the text.
  EXPECT_EQ(ReadUserPrmData(compact_, 2000000000), "$00,$0A,20,$21");
  // The unterminated name ends the text.
  Lines list;
  FillModuleList(faulty_, list, info_);
  EXPECT_EQ(list.lines, (std::vector<std::string>{Mod("A"), Mod("B"), Mod("C")}));
}

TEST_F(GsdReaders, BinaryGarbage) {
  std::string g;
  uint32_t seed = 7;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1103515245 + 12345;
    g += static_cast<char>(seed >> 16);
  }
  // A real module ahead of the noise is still found, with 4 input bytes from 0x13. It heads the
  // list alone, since no head keys come before it.
  g = "Module = \"M\" 0x13\r\nEndModule\r\n" + g;
  const std::string file = Write("garbage.gsd", g);
  // No key is found in the noise: every reader gives its neutral value.
  EXPECT_EQ(ReadMinSlaveInterval(file), 30);
  EXPECT_EQ(ReadIdentNumber(file), 0);
  EXPECT_EQ(ReadUserPrmData(file, 100), "");
  SlaveConfTable[5].PrmDataLen = 9;
  ReadHeadPrmDataConst(file, SlaveConfTable[5]);
  EXPECT_EQ(SlaveConfTable[5].PrmData.Text(), "");
  EXPECT_EQ(int{SlaveConfTable[5].PrmDataLen}, 9);
  EXPECT_EQ(ReadModule(file, "M").in, 4);
  info_.VendorName = "old";
  Lines list;
  FillModuleList(file, list, info_);
  EXPECT_EQ(info_.VendorName, "");
  ASSERT_FALSE(list.lines.empty());
  EXPECT_EQ(list.lines[0], Mod("M"));
  ClearGsdItems(GsdItems);
  ReadPrmTexts(file, GsdItems);
  for (const GsdTextList& texts : GsdItems) EXPECT_TRUE(texts.empty());
  GsdTextList refs;
  EXPECT_FALSE(ReadExtUserPrmDataRefs(file, refs));
  EXPECT_TRUE(refs.empty());
}

// The station's own limits; a key written inside a module block, or
// missing, gives none, and only the first of each counts.
TEST_F(GsdReaders, StationLimits) {
  // Max_Module is read as hex despite its trailing comment. Max_Output_Len inside the module block
  // gives -1, the second Max_Input_Len is ignored, and Max_Data_Len after the block still counts.
  // A file without these keys gives -1 for each, and a missing file gives no limits at all.
  const std::string file = Write("limits.gsd",
                                 "#Profibus_DP\r\n"
                                 "Modular_Station = 1\r\n"
                                 "Max_Module = 0x03 ; three slots\r\n"
                                 "Max_Input_Len = 6\r\n"
                                 "Module = \"odd\" 0x13\r\n"
                                 "Max_Output_Len = 99\r\n"
                                 "EndModule\r\n"
                                 "Max_Data_Len = 8\r\n"
                                 "Max_Input_Len = 200\r\n");
  const std::optional<GsdLimits> l = ReadGsdLimits(file);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->MaxModule, 3);
  EXPECT_EQ(l->MaxInputLen, 6);
  EXPECT_EQ(l->MaxOutputLen, -1);
  EXPECT_EQ(l->MaxDataLen, 8);
  const std::optional<GsdLimits> none = ReadGsdLimits(modular_);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->MaxModule, -1);
  EXPECT_EQ(none->MaxInputLen, -1);
  EXPECT_FALSE(ReadGsdLimits(dir_ + "/missing.gsd"));
  const std::optional<GsdLimits> sim = ReadGsdLimits(std::string(KOV_SOURCE_DIR) + "/profibus/sim/data/KSIM0A55.GSD");
  ASSERT_TRUE(sim);
  EXPECT_EQ((std::vector<int32_t>{sim->MaxModule, sim->MaxInputLen, sim->MaxOutputLen, sim->MaxDataLen}),
            (std::vector<int32_t>{4, 32, 32, 64}));
  EXPECT_TRUE(messages_.empty());
}

TEST_F(GsdReaders, SimulatedBusStation) {
  // A station file kept in the source tree and found through KOV_SOURCE_DIR; each module's in and
  // out counts come from its identifiers.
  const std::string file = std::string(KOV_SOURCE_DIR) + "/profibus/sim/data/KSIM0A55.GSD";
  EXPECT_EQ(ReadIdentNumber(file), 0x0A55);
  EXPECT_EQ(ReadMinSlaveInterval(file), 1);
  EXPECT_EQ(ReadUserPrmData(file, ReadUserPrmDataLen(file)), "$00,$00,$00");
  Lines list;
  FillModuleList(file, list, info_);
  EXPECT_EQ(info_.VendorName, "Kovant");
  EXPECT_EQ(list.lines,
            (std::vector<std::string>{Head("KSIM simulated I/O station"), Mod("2 Byte In/Out"),
                                      Mod("2 Word In"), Mod("4 Byte In"), Mod("4 Byte Out"),
                                      Mod("8 Byte In/Out")}));
  struct Case {
    const char* name;
    int in, out;
  } cases[] = {{"2 Byte In/Out", 2, 2}, {"4 Byte In", 4, 0}, {"4 Byte Out", 0, 4},
               {"8 Byte In/Out", 8, 8}, {"2 Word In", 4, 0}};
  for (const Case& c : cases) {
    const Module m = ReadModule(file, c.name);
    EXPECT_EQ(m.in, c.in) << c.name;
    EXPECT_EQ(m.out, c.out) << c.name;
  }
}

}  // namespace
