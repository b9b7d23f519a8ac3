/*
 * Tests the reader and writer of screen files, a binary format with versions 3 to 7. ParseScreen
 * turns bytes into a ScreenFile of header, extension and figure records, WriteScreen turns it back
 * into identical bytes, and the screen writer's ScreenBuilder makes the input. A figure naming a
 * registered run class gets an object created from the class list and loaded from the bytes after
 * its record, so each test registers TTestObj in SetUp and clears the list in TearDown. Errors are
 * ScreenFileError texts that start with the screen name plus .syn and name the figure, object and
 * offset. Further tests read a file compiled at build time and files written by a Python
 * generator.
 */
#include "runtime/screens/screenfile.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/tests/support/temp_dir.h"
#include "tools/screenwriter/screenwriter.h"

// The environment handed to the spawned python3 process.
extern char** environ;

namespace {

using Bytes = std::vector<uint8_t>;

// A screen object whose data is a stream string and an int32.
class TTestObj : public Component {
 public:
  // Reads the base fields first, then the compact string and the int32 that ObjectDataWriter
  // writes with Str and Int32.
  void Load(ScreenStream& s) override {
    Component::Load(s);
    Label = s.ReadCompactString();
    Number = s.ReadInt32();
  }
  std::string Label;
  int32_t Number = 0;
};
// Class entry whose factory makes a TTestObj.
const ComponentClass kTestObj{"TTestObj", &NewComponent<TTestObj>};

class ScreenFileTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterObjectClass("TTestObj", "TESTS", 145, &kTestObj); }
  void TearDown() override { ClearObjectClasses(); }
  // Instance count of the first entry in the class list, TTestObj, the only class registered; it
  // shows whether parsed objects were freed.
  int LiveObjects() const { return ObjectClassList().at(0).InstanceCount; }
};

// Returns the error text, or an empty string when the bytes parse.
std::string ErrorOf(const Bytes& data, const char* name = "DPCONF") {
  try {
    ParseScreen(name, data);
  } catch (const ScreenFileError& e) {
    return e.what();
  }
  return "";
}

// A screen with one figure of every data form: plain, multi-byte kind bytes,
// polygon points, kind 107 state, and a screen object with its data.
ScreenBuilder SampleScreen(int version) {
  ScreenBuilder b(version, "Configuration DP");
  b.Bounds(10, 20, 650, 500).Color(0x00C0C0C0).Flags(0);
  b.Header().ScreenCenter = 1;
  // The extension is filled only for version 7, the only version above 6 used here.
  if (version > 6) {
    b.Extension().MinWidth = 320;
    b.Extension().MaxHeight = 900;
    b.Extension().AutoScroll = 1;
    b.Extension().Icon[0] = 0;
    b.Extension().Icon[2] = 1;
  }
  FigureRecord& t = b.Figure(fkText, "TEXT1", 5, 6, 120, 30);
  SetField(t.Attr.Text, "Adresse carte", "text");
  t.Attr.SetRotationAngle(270);
  t.Attr.Alignment() = 4;
  t.Attr.Page = 2;
  t.Attr.Group = 7;
  FigureRecord& p = b.Poly(fkPolygon, "POLYGON2", {{1, 2}, {30, 4}, {-5, 40}});
  SetField(p.Attr.ParentName, "WINDOW3", "parent");
  // Extra holds two signed words after the points.
  p.Poly->Extra[0] = 7;
  p.Poly->Extra[1] = -8;
  FigureRecord& w = b.Figure(fkWindow, "WINDOW3", 0, 0, 300, 200);
  SetField(w.Attr.RunClassName, "TTESTOBJ", "class");
  // Version 3 reads back ObjValue 0 and an empty ObjText, so both are set only from version 4.
  w.Attr.ObjValue = version >= 4 ? 12 : 0;
  if (version >= 4) SetField(w.Attr.ObjText, "groupe", "object text");
  // Object data: compact string "donnee", 1 + 6 bytes, then an int32 of 4 bytes, 11 bytes in all,
  // as checked below.
  ObjectDataWriter(w.ObjectData).Str("donnee").Int32(-123456);
  // Long text from version 4: "long " plus 200 characters, 205 in all, or plus 600, 605 in all,
  // from version 5.
  if (version >= 4) w.LongText = "long " + std::string(version >= 5 ? 600 : 200, 'z');
  FigureRecord& x = b.Figure(fkActiveX, "OCX4", 0, 0, 50, 50);
  x.ClassId = "{8856F961-340A-11D0-A96B-00C04FD705A2}";
  x.OcxState = {1, 2, 3, 4, 5};
  b.Figure(fkEdit, "EDIT5", 1, 1, 2, 2).Attr.MultiLine() = 1;
  return b;
}

TEST_F(ScreenFileTest, EveryVersionRoundTripsByteForByteWithItsObjectsLoaded) {
  for (int version = 3; version <= 7; ++version) {
    SCOPED_TRACE(version);
    Bytes bytes = SampleScreen(version).Build();
    ScreenFile f = ParseScreen("DPCONF", bytes);
    EXPECT_EQ(f.Version, version);
    EXPECT_EQ(f.Header.Caption.Str(), "Configuration DP");
    EXPECT_EQ(f.Header.Right, 650);
    EXPECT_EQ(f.Header.ObjectCount, 5);
    ASSERT_EQ(f.Figures.size(), 5u);
    EXPECT_TRUE(f.UnknownClass.empty());

    const AttributsFig& t = f.Figures[0].Attr;
    EXPECT_EQ(t.Kind, fkText);
    EXPECT_EQ(t.Text.Str(), "Adresse carte");
    EXPECT_EQ(t.RotationAngle(), 270);
    EXPECT_EQ(t.Page, 2);
    EXPECT_EQ(t.Group, 7);
    EXPECT_EQ(t.X2, 120);
    EXPECT_EQ(t.FontName.Str(), "Arial");

    const FigureRecord& p = f.Figures[1];
    EXPECT_EQ(p.Attr.ParentName.Str(), "WINDOW3");
    EXPECT_EQ(p.Poly->Count, 3);
    EXPECT_EQ(p.Poly->Points[2][0], -5);
    EXPECT_EQ(p.Poly->Extra[1], -8);

    const FigureRecord& w = f.Figures[2];
    ASSERT_NE(w.Object, nullptr);
    auto* obj = static_cast<TTestObj*>(w.Object.get());
    EXPECT_EQ(obj->Label, "donnee");
    EXPECT_EQ(obj->Number, -123456);
    EXPECT_EQ(obj->Loaded, 1);
    EXPECT_EQ(w.ObjectData.size(), 11u);
    EXPECT_EQ(w.Attr.ObjValue, version >= 4 ? 12 : 0);
    EXPECT_EQ(w.Attr.ObjText.Str(), version >= 4 ? "groupe" : "");
    EXPECT_EQ(w.LongText.size(), version >= 5 ? 605u : version == 4 ? 205u : 0u);
    // Attr.LongText holds the long text's length.
    EXPECT_EQ(w.Attr.LongText, w.LongText.size());

    EXPECT_EQ(f.Figures[3].ClassId, "{8856F961-340A-11D0-A96B-00C04FD705A2}");
    EXPECT_EQ(f.Figures[3].OcxState, (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(f.Figures[4].Attr.MultiLine(), 1);

    // Writing the parsed file gives back every byte, long-text chunks and object data included.
    EXPECT_EQ(WriteScreen(f), bytes);
    // While f lives, its one object is counted; after the loop every f is gone and the count is 0.
    EXPECT_EQ(LiveObjects(), 1);
  }
  EXPECT_EQ(LiveObjects(), 0);
}

TEST_F(ScreenFileTest, HeaderAndExtensionSitWhereTheFormatPutsThem) {
  // Version 3 with no figures: 234 bytes of header, object count and flags.
  Bytes v3 = ScreenBuilder(3, "Titre").Bounds(1, 2, 3, 4).Flags(1).Build();
  ASSERT_EQ(v3.size(), 234u);  // no figures: the screen ends after the header
  // The signature carries the version character at offset 12, as the version 7 check below reads
  // it.
  const char sig[] = "\x0cZK-Scen Win3\x05Titre";
  EXPECT_EQ(Bytes(v3.begin(), v3.begin() + 19), Bytes(sig, sig + 19));
  // Bounds sit at 68 as four little-endian 16-bit values: 1, 2, 3, 4.
  EXPECT_EQ(Bytes(v3.begin() + 68, v3.begin() + 76), (Bytes{1, 0, 2, 0, 3, 0, 4, 0}));
  // The last four bytes are object count 0 and flags 1, 16 bits each.
  EXPECT_EQ(Bytes(v3.begin() + 230, v3.end()), (Bytes{0, 0, 1, 0}));

  ScreenBuilder b7(7, "Titre");
  b7.Flags(1);
  b7.Extension().MinWidth = 0x11223344;
  b7.Extension().AutoScroll = 1;
  b7.Figure(fkLine, "LINE1");
  Bytes v7 = b7.Build();
  EXPECT_EQ(v7[12], '7');
  // In version 7 the extension starts at 230 with MinWidth first, little-endian; AutoScroll is at
  // 230 + 17.
  EXPECT_EQ(Bytes(v7.begin() + 230, v7.begin() + 234), (Bytes{0x44, 0x33, 0x22, 0x11}));
  EXPECT_EQ(v7[230 + 17], 1);
  // Object count and flags follow the extension; the first record at 2540.
  EXPECT_EQ(Bytes(v7.begin() + 2536, v7.begin() + 2540), (Bytes{1, 0, 1, 0}));
  // The extension takes 2536 - 230 = 2306 bytes before the count and flags.
  EXPECT_EQ(v7[2540], fkLine);
  ScreenFile f = ParseScreen("X", v7);
  EXPECT_EQ(f.Header.Flags, 1);
  EXPECT_EQ(f.Extension.MinWidth, 0x11223344);
}

TEST_F(ScreenFileTest, AVersion3ScreenWithoutObjectsEndsAfterItsLastRecord) {
  ScreenBuilder b(3);
  SetField(b.Figure(fkText, "TEXT1").Attr.Text, "abc", "text");
  b.Poly(fkPolyLine, "POLYLINE2", {{1, 1}, {2, 2}, {3, 3}});
  Bytes bytes = b.Build();
  // header, text record, polyline record with all 100 points and 2 words.
  EXPECT_EQ(bytes.size(), 234u + (1 + 16 + 2 + 4 + 103) + (1 + 16 + 2 + 1 + 103) + 2 + 800 + 4);
}

TEST_F(ScreenFileTest, LongStringsChainChunksUpToTheCap) {
  // chunks lists the length bytes in order: a chunk of 255 is always followed by another, possibly
  // empty, except the 151st, which ends the string.
  struct Case {
    size_t length;
    std::vector<int> chunks;  // lengths of the chunks written
  } cases[] = {
      {0, {0}},
      {254, {254}},
      {255, {255, 0}},
      {256, {255, 1}},
      {150 * 255, std::vector<int>(150, 255)},
      {151 * 255, std::vector<int>(151, 255)},  // the 151st chunk ends it
  };
  // 150 full chunks still need an empty one to end them; it is added here because that case's list
  // comes from the vector constructor.
  cases[4].chunks.push_back(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    ScreenBuilder b(5);
    b.Figure(fkLine, "L").LongText = std::string(c.length, 'q');
    Bytes bytes = b.Build();
    ScreenFile f = ParseScreen("LONG", bytes);
    EXPECT_EQ(f.Figures[0].LongText, std::string(c.length, 'q'));
    // The long text is the record's last field: walk its chunks from the end.
    size_t total = 0;
    // Each chunk is a length byte plus its characters: for 256 the total is (1 + 255) + (1 + 1) =
    // 258.
    for (int n : c.chunks) total += 1 + n;
    size_t at = bytes.size() - total;
    for (int n : c.chunks) {
      ASSERT_EQ(bytes[at], n);
      at += 1 + n;
    }
  }
  ScreenBuilder over(5);
  over.Figure(fkLine, "L").LongText = std::string(151 * 255 + 1, 'q');
  // One character past 151 full chunks cannot be written.
  EXPECT_THROW(over.Build(), ScreenWriteError);

  // A reader meeting a 152nd full chunk stops at the 151st: the rest is the
  // next figure's data, which here does not parse as a figure.
  ScreenBuilder b(5);
  b.Figure(fkLine, "L").LongText = std::string(151 * 255, 'q');
  Bytes bytes = b.Build();
  // Object count at 230 becomes 2 (little-endian), then a 255 chunk and an empty one are appended
  // after the 151 full chunks.
  bytes[231] = 0;
  bytes[230] = 2;  // two figures
  bytes.push_back(255);
  bytes.insert(bytes.end(), 255, 'q');
  bytes.push_back(0);
  // The reader does not take the appended chunk as a 152nd, so it parses it as figure 2 and fails
  // there.
  EXPECT_NE(ErrorOf(bytes).find("figure 2"), std::string::npos);
}

TEST_F(ScreenFileTest, UnsupportedVersionsAreRefusedNamingTheScreen) {
  Bytes good = SampleScreen(5).Build();
  for (uint8_t v : {uint8_t('0'), uint8_t('1'), uint8_t('2'), uint8_t('8'), uint8_t('9'), uint8_t('A'), uint8_t(' '), uint8_t(0)}) {
    Bytes bad = good;
    // Offset 12 holds the version character.
    bad[12] = v;
    std::string err = ErrorOf(bad, "EPROJET");
    EXPECT_NE(err.find("EPROJET.syn"), std::string::npos) << err;
    // The error gives the number that ScreenVersionOf maps the character to.
    EXPECT_NE(err.find("unsupported version " + std::to_string(ScreenVersionOf(v))),
              std::string::npos)
        << err;
  }
  EXPECT_EQ(ScreenVersionOf('7'), 7);
  EXPECT_EQ(ScreenVersionOf('x'), 0);
}

TEST_F(ScreenFileTest, EveryCutOfAScreenIsAnErrorAndFreesWhatWasBuilt) {
  for (int version : {3, 4, 5, 7}) {
    Bytes full = SampleScreen(version).Build();
    // Every prefix shorter than the file must fail under the screen's name, and any object built
    // for a cut figure must be freed.
    for (size_t len = 0; len < full.size(); ++len) {
      Bytes cut(full.begin(), full.begin() + len);
      std::string err = ErrorOf(cut, "INFOTETE");
      ASSERT_NE(err.find("INFOTETE.syn: "), std::string::npos)
          << "version " << version << " cut at " << len << ": " << err;
      ASSERT_EQ(LiveObjects(), 0);
    }
    EXPECT_EQ(ErrorOf(full), "");
  }
  // The text names the figure, or the object whose data was cut.
  Bytes full = SampleScreen(5).Build();
  std::string mark = "donnee";
  // at is where the characters of "donnee" start; keeping at + 8 bytes leaves 2 of the 4 bytes of
  // the int32 that starts at at + 6, the offset the error names.
  size_t at = std::search(full.begin(), full.end(), mark.begin(), mark.end()) - full.begin();
  // Figures are numbered from 1 in errors, so WINDOW3, the third record, is figure 3.
  EXPECT_EQ(ErrorOf(Bytes(full.begin(), full.begin() + at + 8)),
            "DPCONF.syn: data ends: 4 bytes wanted, 2 left in the data of object TTESTOBJ of "
            "figure 3 (WINDOW3) (offset " + std::to_string(at + 6) + ")");
  // Cutting the last 20 bytes falls inside EDIT5, figure 5.
  std::string err = ErrorOf(Bytes(full.begin(), full.end() - 20));
  EXPECT_NE(err.find("in figure 5 ("), std::string::npos) << err;
}

TEST_F(ScreenFileTest, CountsAndLengthsBeyondTheDataAreRefused) {
  struct Case {
    const char* what;
    int version;
    void (*patch)(Bytes&, size_t figure3, size_t ocx);
    const char* error;
  };
  // Offsets: the poly record's count follows its 123-byte record in version 3.
  auto find = [](const Bytes& b, const std::string& s) {
    return size_t(std::search(b.begin(), b.end(), s.begin(), s.end()) - b.begin());
  };
  Bytes v3 = SampleScreen(3).Build();
  // The state length comes right after the 38 characters of the identifier.
  size_t ocx3 = find(v3, "{8856F961") + 38;  // the state length after the identifier
  size_t poly3 = find(v3, "POLYGON2") + 15 + 2;  // rest of the name, border flags

  // Worked values: 0x30 and 0x75 at 230 read as 0x7530 = 30000; top byte 0x10 on state length 5
  // gives 0x10000005 = 268435461, and 0x80 gives 0x80000005, read signed as -2147483643; high byte
  // 0xFF on point count 3 gives 0xFF03 = -253, and 101 is past the 100 point slots.
  Case cases[] = {
      {"object count", 3, [](Bytes& b, size_t, size_t) { b[230] = 0x30; b[231] = 0x75; },
       "object count 30000 larger than the data"},
      {"state length", 3, [](Bytes& b, size_t, size_t o) { b[o + 3] = 0x10; },
       "control state length 268435461 larger than the data"},
      {"negative state length", 3, [](Bytes& b, size_t, size_t o) { b[o + 3] = 0x80; },
       "control state length -2147483643"},
      {"point count", 3, [](Bytes& b, size_t p, size_t) { b[p] = 101; }, "point count 101 outside"},
      {"negative point count", 3, [](Bytes& b, size_t p, size_t) { b[p + 1] = 0xFF; },
       "point count -253 outside"},
  };
  for (const Case& c : cases) {
    Bytes b = v3;
    c.patch(b, poly3, ocx3);
    std::string err = ErrorOf(b, "PARAMTETE");
    EXPECT_NE(err.find("PARAMTETE.syn: "), std::string::npos) << c.what << ": " << err;
    EXPECT_NE(err.find(c.error), std::string::npos) << c.what << ": " << err;
  }

  // A compact string whose length runs past the end.
  ScreenStream cut("CUT.syn", Bytes{6, 'a', 'b', 'c'});
  cut.SetContext("figure 9");
  try {
    cut.ReadCompactString();
    ADD_FAILURE();
  } catch (const ScreenFileError& e) {
    EXPECT_STREQ(e.what(), "CUT.syn: string of 6 characters runs past the data in figure 9 (offset 0)");
  }
  // A failed read leaves the position where it was.
  EXPECT_EQ(cut.Position(), 0);

  // A count of 0 or below reads no figures, whatever follows.
  for (uint8_t hi : {uint8_t(0), uint8_t(0x80)}) {
    Bytes z = v3;
    z[230] = 0;
    z[231] = hi;
    EXPECT_TRUE(ParseScreen("Z", z).Figures.empty());
  }
}

TEST_F(ScreenFileTest, AnUnknownRunClassStopsReadingAfterItsFigure) {
  ScreenBuilder b(5);
  b.Figure(fkText, "TEXT1");
  // TMISSING is not registered: parsing stops after WINDOW2, never reads TEXT3, and keeps the
  // class name in UnknownClass.
  SetField(b.Figure(fkWindow, "WINDOW2").Attr.RunClassName, "TMISSING", "class");
  b.Figure(fkText, "TEXT3");
  ScreenFile f = ParseScreen("S", b.Build());
  EXPECT_EQ(f.UnknownClass, "TMISSING");
  ASSERT_EQ(f.Figures.size(), 2u);
  EXPECT_EQ(f.Figures[1].Attr.Name.Str(), "WINDOW2");
  EXPECT_EQ(f.Figures[1].Object, nullptr);
}

TEST_F(ScreenFileTest, UnknownKindsAndKind107CarryNoObjectData) {
  // Neither an unknown kind nor an ActiveX host becomes a figure, so a run
  // class named on them loads nothing and the next record follows at once.
  for (int version : {3, 5}) {
    ScreenBuilder b(version);
    // 99 and 200 are kinds the reader does not know.
    for (uint8_t kind : {uint8_t(99), uint8_t(200), uint8_t(fkActiveX)}) {
      FigureRecord& r = b.Figure(kind, "ODD" + std::to_string(kind));
      SetField(r.Attr.RunClassName, "TTESTOBJ", "class");
    }
    b.Figure(fkText, "TEXT4");
    ScreenFile f = ParseScreen("S", b.Build());
    ASSERT_EQ(f.Figures.size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.Figures[i].Object, nullptr);
    EXPECT_EQ(f.Figures[0].Attr.Kind, 99);
    EXPECT_EQ(f.Figures[3].Attr.Name.Str(), "TEXT4");
    EXPECT_TRUE(f.UnknownClass.empty());
  }
  ScreenBuilder w(5);
  FigureRecord& r = w.Figure(99, "ODD");
  SetField(r.Attr.RunClassName, "TTESTOBJ", "class");
  r.ObjectData = {1};
  // The writer refuses object data on a kind that cannot carry any.
  EXPECT_THROW(w.Build(), ScreenWriteError);
}

TEST_F(ScreenFileTest, ARunClassIsLookedUpInUpperCase) {
  ScreenBuilder b(5);
  FigureRecord& w = b.Figure(fkWindow, "WINDOW1");
  // A lower-case class name still finds TTestObj.
  SetField(w.Attr.RunClassName, "ttestobj", "class");
  ObjectDataWriter(w.ObjectData).Str("").Int32(1);
  ScreenFile f = ParseScreen("S", b.Build());
  ASSERT_NE(f.Figures[0].Object, nullptr);
  EXPECT_EQ(static_cast<TTestObj*>(f.Figures[0].Object.get())->Number, 1);
}

TEST_F(ScreenFileTest, TheStepwiseReaderLeavesTheStreamAtTheObjectData) {
  Bytes bytes = SampleScreen(7).Build();
  ScreenReader r("DPCONF", bytes);
  ScreenFile f;
  r.ReadHeader(f);
  FigureRecord rec;
  for (int i = 0; i < 3; ++i) r.ReadFigure(i, rec);
  EXPECT_EQ(rec.Attr.Name.Str(), "WINDOW3");
  // After ReadFigure, the stream stands at the start of the figure's object data, which the caller
  // reads.
  EXPECT_EQ(r.Stream().ReadCompactString(), "donnee");
}

TEST_F(ScreenFileTest, AScreenCompiledFromTextAtBuildTimeLoads) {
  // Made during the build under KOV_BINARY_DIR; the test fails if the file is missing.
  std::ifstream in(std::string(KOV_BINARY_DIR) + "/runtime/screens/TESTSCREEN.syn",
                   std::ios::binary);
  ASSERT_TRUE(in);
  Bytes bytes((std::istreambuf_iterator<char>(in)), {});
  ScreenFile f = ParseScreen("TESTSCREEN", bytes);
  EXPECT_EQ(f.Version, 7);
  EXPECT_EQ(f.Header.Caption.Str(), "Param\xE8tres t\xEAte");
  EXPECT_EQ(f.Header.Dialog, 1);
  EXPECT_EQ(f.Header.Flags, 1);
  EXPECT_EQ(f.Extension.MaxHeight, 600);
  ASSERT_EQ(f.Figures.size(), 3u);
  EXPECT_EQ(f.Figures[0].Attr.Text.Str(), "Num\xE9ro de station");
  EXPECT_EQ(f.Figures[1].Attr.Password(), 1);
  auto* obj = dynamic_cast<TTestObj*>(f.Figures[2].Object.get());
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->Number, -123456);
}

// Runs the committed struct-based generator into a fresh folder.
class PythonFixtures : public ScreenFileTest {
 protected:
  void SetUp() override {
    ScreenFileTest::SetUp();
    std::string script = std::string(KOV_TEST_DATA) + "/make_screens.py";
    const char* argv[] = {"python3", script.c_str(), dir_.c_str(), nullptr};
    pid_t pid;
    // posix_spawnp finds python3 on PATH and passes the output folder as the script's argument; a
    // failed spawn or a non-zero exit fails the set-up.
    ASSERT_EQ(posix_spawnp(&pid, "python3", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  void TearDown() override {
    ScreenFileTest::TearDown();
  }
  Bytes Load(const char* name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    // A file that cannot be opened reads as an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // tmp_ is declared before dir_, so it is built first and dir_ can take its path.
  TempDir tmp_;
  std::string dir_ = tmp_.path();
};

TEST_F(PythonFixtures, ReadAsWrittenAndWrittenBackIdentically) {
  Bytes py3 = Load("PY3.syn");
  ScreenFile f3 = ParseScreen("PY3", py3);
  EXPECT_EQ(f3.Version, 3);
  EXPECT_EQ(f3.Header.Caption.Str(), "Configuration");
  EXPECT_EQ(f3.Header.Color, 0x00C0C0C0);
  EXPECT_EQ(f3.Header.Top, 20);
  EXPECT_EQ(f3.Header.ScreenCenter, 1);
  // Reserved bytes are kept as read; the value at index 144 must also survive the write back
  // checked below.
  EXPECT_EQ(f3.Header.Reserved[144], 144);
  ASSERT_EQ(f3.Figures.size(), 2u);
  const AttributsFig& t = f3.Figures[0].Attr;
  EXPECT_EQ(t.Text.Str(), "Adresse carte");
  EXPECT_EQ(t.FontName.Str(), "MS Sans Serif");
  EXPECT_EQ(t.FontHeight, -13);
  EXPECT_EQ(t.LineColor, 0xFF);
  EXPECT_EQ(t.Bold, 1);
  EXPECT_EQ(t.Page, 2);
  EXPECT_EQ(t.Name.Str(), "TEXT1");
  EXPECT_EQ(t.BorderFlags, 4);
  EXPECT_EQ(t.RotationAngle(), 90);
  EXPECT_EQ(t.KindBytes[6], 3);
  EXPECT_EQ(t.KindBytes[7], 1);
  const FigureRecord& p = f3.Figures[1];
  EXPECT_EQ(p.Attr.ParentName.Str(), "WINDOW1");
  EXPECT_EQ(p.Attr.Group, 3);
  EXPECT_EQ(p.Attr.Filled, 1);
  EXPECT_EQ(p.Poly->Count, 3);
  EXPECT_EQ(p.Poly->Points[1][0], 30);
  EXPECT_EQ(p.Poly->Points[2][0], -5);
  EXPECT_EQ(p.Poly->Extra[0], 7);
  EXPECT_EQ(WriteScreen(f3), py3);

  Bytes py4 = Load("PY4.syn");
  ScreenFile f4 = ParseScreen("PY4", py4);
  EXPECT_EQ(f4.Figures[0].Attr.ObjValue, 77);
  EXPECT_EQ(f4.Figures[0].Attr.ObjText.Str(), "objet");
  EXPECT_EQ(f4.Figures[0].LongText, "texte long");
  EXPECT_EQ(WriteScreen(f4), py4);

  Bytes py7 = Load("PY7.syn");
  ScreenFile f7 = ParseScreen("PY7", py7);
  EXPECT_EQ(f7.Version, 7);
  EXPECT_EQ(f7.Header.Flags, 1);  // the tool-window flag after the extension
  EXPECT_EQ(f7.Extension.MinWidth, 100);
  EXPECT_EQ(f7.Extension.MaxWidth, 800);
  EXPECT_EQ(f7.Extension.MinHeight, 50);
  EXPECT_EQ(f7.Extension.MaxHeight, 600);
  EXPECT_EQ(f7.Extension.AutoScroll, 1);
  // Icon byte i is expected to be i * 7 mod 256: for 2237 that is 15659 & 255 = 43.
  EXPECT_EQ(f7.Extension.Icon[2237], (2237 * 7) & 0xFF);
  ASSERT_EQ(f7.Figures.size(), 1u);
  AttributsFig& l = f7.Figures[0].Attr;
  EXPECT_EQ(l.Kind, fkListBox);
  EXPECT_EQ(l.Columns(), 2);
  EXPECT_EQ(l.Sorted(), 1);
  EXPECT_EQ(l.MultiSelect(), 1);
  EXPECT_EQ(l.Page, 1);
  EXPECT_EQ(l.ObjValue, 12);
  EXPECT_EQ(l.ObjText.Str(), "groupe");
  auto* obj = static_cast<TTestObj*>(f7.Figures[0].Object.get());
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->Label, "donnee");
  EXPECT_EQ(obj->Number, -123456);
  EXPECT_EQ(WriteScreen(f7), py7);
}

TEST_F(PythonFixtures, Version5CutsOverlongNamesAndReadsControlState) {
  Bytes py5 = Load("PY5.syn");
  ScreenFile f = ParseScreen("PY5", py5);
  ASSERT_EQ(f.Figures.size(), 2u);
  const FigureRecord& e = f.Figures[0];
  // The generator's overlong parent name is kept as its first 15 characters.
  EXPECT_EQ(e.Attr.ParentName.Str(), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(e.Attr.Group, -2);
  // Converted to uint32 so a value with the top bit set compares as written.
  EXPECT_EQ(uint32_t(e.Attr.LineColor), 0x80000008u);
  EXPECT_EQ(e.Attr.PenStyle, 2);
  EXPECT_EQ(e.Attr.PenWidth, 3);
  EXPECT_EQ(uint32_t(e.Attr.FillColor), 0x80000005u);
  EXPECT_EQ(e.Attr.FontName.Str(), "Courier New");
  EXPECT_EQ(e.Attr.Italic, 1);
  EXPECT_EQ(e.Attr.StrikeOut, 1);
  EXPECT_EQ(e.Attr.MultiLine(), 1);
  EXPECT_EQ(e.Attr.Alignment(), 5);
  EXPECT_EQ(e.Attr.RightOrHScroll(), 1);
  EXPECT_EQ(e.Attr.VScroll(), 1);
  EXPECT_EQ(e.Attr.BorderFlags, 2);
  EXPECT_EQ(e.LongText, std::string(300, 'x'));
  EXPECT_EQ(f.Figures[1].ClassId, "{8856F961-340A-11D0-A96B-00C04FD705A2}");
  EXPECT_EQ(f.Figures[1].OcxState, (Bytes{1, 2, 3, 4, 5}));
  // Written back, the parent name is the 15 characters kept: 5 bytes fewer.
  EXPECT_EQ(WriteScreen(f).size(), py5.size() - 5);
}

}  // namespace
