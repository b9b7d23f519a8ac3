/*
 * Checks that the readable text form, the C++ builder and the mkscreen tool all produce the same
 * screen bytes. kMain is the shared source: ScreenFromText parses it, WriteScreen serialises the
 * model, and BuilderMain builds the same screen by hand so the two byte vectors can be compared.
 * Further tests round-trip every version through ScreenToText, pin how quoted texts are stored,
 * and check error messages with their line numbers and the writer's refusals. The last test runs
 * the built tool as a child process.
 */
#include "tools/screenwriter/screentext.h"
#include "platform/tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>

// posix_spawn needs an environment array, and passing environ gives the child the test's own
// environment.
extern char** environ;

namespace {

using Bytes = std::vector<uint8_t>;

// Covers header settings, figure kinds named in mixed case or given by number, a polygon with
// points, an ActiveX figure and a window with typed object data; BuilderMain must stay in step
// with every line here.
const char kMain[] = R"(# The main screen, as a configurator screen would be written.
screen 3
  caption "Configuration DP"
  bounds 0 0 640 480  color 0x8000000F
  screen_center 1 system_menu 1
end

figure Text TEXT1
  text "Défaut Carte"  bounds 10 10 200 30
  font "MS Sans Serif" -13  bold 1
  alignment 3 rotation 90
end

figure 121 BUTTON6
  text "Enregistrer la configuration"
  bounds 10 40 200 70
  line_color 0xFF pen_width 2 group 4 page 1
end

figure PolyGon POLYGON2
  parent "PANEL9"
  point 1 2
  point 30 4
  point -5 40
  poly_extra 7 -8
end

figure ActiveX OCX1
  class_id "{8856F961-340A-11D0-A96B-00C04FD705A2}"
  ocx_state "01 02 03"
end

figure Window WINDOW3
  bounds 0 0 300 200
  class TCButton
  data str "Pulse" flag 1 byte 3 i16 -2 i32 70000 buf 6 "abc" hex "0a0b"
end
)";

// system_menu is not set here because the builder's header default already has a system menu.
Bytes BuilderMain() {
  ScreenBuilder b(3, "Configuration DP");
  // 0x8000000F does not fit int32_t, so the cast stores the same bits as a negative value.
  b.Bounds(0, 0, 640, 480).Color(int32_t(0x8000000F));
  b.Header().ScreenCenter = 1;
  FigureRecord& t = b.Figure(fkText, "TEXT1", 10, 10, 200, 30);
  // The literal is split because a hex escape takes every following hex digit, so "\xE9faut" would
  // not end after E9.
  SetField(t.Attr.Text, "D\xE9" "faut Carte", "text");
  SetField(t.Attr.FontName, "MS Sans Serif", "font");
  t.Attr.FontHeight = -13;
  t.Attr.Bold = 1;
  t.Attr.Alignment() = 3;
  t.Attr.SetRotationAngle(90);
  FigureRecord& k = b.Figure(fkButton, "BUTTON6", 10, 40, 200, 70);
  SetField(k.Attr.Text, "Enregistrer la configuration", "text");
  k.Attr.LineColor = 0xFF;
  k.Attr.PenWidth = 2;
  k.Attr.Group = 4;
  k.Attr.Page = 1;
  FigureRecord& p = b.Poly(fkPolygon, "POLYGON2", {{1, 2}, {30, 4}, {-5, 40}});
  SetField(p.Attr.ParentName, "PANEL9", "parent");
  p.Poly->Extra[0] = 7;
  p.Poly->Extra[1] = -8;
  FigureRecord& x = b.Figure(fkActiveX, "OCX1");
  x.ClassId = "{8856F961-340A-11D0-A96B-00C04FD705A2}";
  x.OcxState = {1, 2, 3};
  FigureRecord& w = b.Figure(fkWindow, "WINDOW3", 0, 0, 300, 200);
  // Given upper-case, because the text form's "class TCButton" has to produce these same bytes.
  SetField(w.Attr.RunClassName, "TCBUTTON", "class");
  // Calls follow the order of the data line in kMain, since object data is a plain byte stream.
  ObjectDataWriter(w.ObjectData)
      .Str("Pulse").Flag(true).Byte(3).Int16(-2).Int32(70000).Buffer("abc", 6).Raw({10, 11});
  return b.Build();
}

TEST(ScreenText, TheTextFormAndTheBuilderGiveTheSameBytes) {
  Bytes fromText = WriteScreen(ScreenFromText(kMain, "main.txt"));
  // The tail shows the encodings: "Pulse" is length 5 then its characters; -2 is FE FF and 70000
  // (0x11170) is 70 11 01 00, low byte first; buf 6 "abc" is length 3, the characters, then three
  // zero bytes filling the capacity; hex "0a0b" adds 10 and 11.
  EXPECT_EQ(fromText, BuilderMain());
  // Object data is laid out as the object readers expect.
  const Bytes tail = {5, 'P', 'u', 'l', 's', 'e', 1, 3, 0xFE, 0xFF, 0x70, 0x11, 0x01, 0x00,
                      3, 'a', 'b', 'c', 0, 0, 0, 10, 11};
  // Checked first so the iterator arithmetic below stays inside the vector.
  ASSERT_GE(fromText.size(), tail.size());
  EXPECT_EQ(Bytes(fromText.end() - tail.size(), fromText.end()), tail);
}

// For each version 3 to 7 the model gets fields only that version holds, is dumped to text, parsed
// back, and must give the same bytes and the same text.
TEST(ScreenText, ScreensSurviveTextAndBackForEveryVersion) {
  for (int version = 3; version <= 7; ++version) {
    SCOPED_TRACE(version);
    ScreenFile f = ScreenFromText(kMain, "main.txt");
    f.Version = version;
    // The signature digit must agree with the version, or WriteScreen throws.
    f.Header.Signature.Chars[11] = char('0' + version);
    f.Header.Reserved[3] = 9;
    if (version >= 4) {
      f.Figures[1].Attr.ObjValue = -5;
      // Quotes, a backslash and bytes 0x81 and 0x80 exercise the escaping of the dumped text.
      SetField(f.Figures[1].Attr.ObjText, "obj \"q\" \\ \x81 \x80", "object text");
      f.Figures[1].LongText = std::string(700, 'L');
      // Version 4 stores the long text compactly, where more than 255 characters is refused.
      if (version == 4) f.Figures[1].LongText.resize(255);
    }
    // The extension fields are written only in version 7.
    if (version == 7) {
      f.Extension.MaxWidth = 1024;
      f.Extension.AutoScroll = 1;
      f.Extension.Icon[100] = 0x42;
      f.Header.Flags = 1;
    }
    Bytes bytes = WriteScreen(f);
    std::string text = ScreenToText(f);
    ScreenFile again = ScreenFromText(text, "dumped");
    EXPECT_EQ(WriteScreen(again), bytes) << text;
    // A second dump equal to the first shows the text form is stable, not only the bytes.
    EXPECT_EQ(ScreenToText(again), text);
  }
}

TEST(ScreenText, TextsAreStoredInWindows1252) {
  struct Case {
    const char* quoted;
    std::string stored;
  } cases[] = {
      {R"("Défaut")", "D\xE9" "faut"},
      {R"("€ œ")", "\x80 \x9C"},
      {R"("a\"b\\c\td")", "a\"b\\c\td"},
      {R"("\x81\x00z")", std::string("\x81\0z", 3)},
  };
  for (const Case& c : cases) {
    std::string src = std::string("screen 3\ncaption ") + c.quoted + "\nend\n";
    EXPECT_EQ(ScreenFromText(src).Header.Caption.Str(), c.stored) << c.quoted;
  }
}

TEST(ScreenText, MistakesAreReportedWithTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"figure Text T\nend\n", "x:1: a figure before the screen block"},
      {"screen 8\nend\n", "x:1: 8 is outside 3..7"},
      {"screen 3\n  colour 1\nend\n", "x:2: unknown header setting \"colour\""},
      {"screen 3\nend\nfigure Blob B\nend\n", "x:3: unknown figure kind \"Blob\""},
      {"screen 3\nend\nfigure Text ABCDEFGHIJKLMNOP\nend\n", "x:3: figure name \"ABCDEFGHIJKLMNOP\""},
      {"screen 3\nend\nfigure Text T\n  page 256\nend\n", "x:4: 256 is outside -128..255"},
      {"screen 3\nend\nfigure Text T\n  text \"open\nend\n", "x:4: text without its closing quote"},
      {"screen 3\nend\nfigure Text T\n  point 1 2\nend\n", "x:4: points belong to kinds 105"},
      {"screen 3\nend\nfigure Text T\n  text \"\xE6\xBC\xA2\"\nend\n", "x:4: character U+6F22"},
      {"screen 3\nend\nfigure Text T\n  bounds 1 2 3\nend\n", "x:4: a number is expected"},
      {"screen 3\nend\nfigure Text T\n  data buf 2 \"abc\"\nend\n", "x:4: text \"abc\" does not fit"},
      {"screen 3\n  min_width 5\nend\n", "x:2: min_width needs version 7"},
      {"screen 3\nend\nfigure Text T\n", "x:3: figure T has no end"},
      {"", "x:0: no screen block"},
      // A child before its parent (names compared without regard to case), or its own parent.
      {"screen 3\nend\nfigure Window W2\n  parent \"w1\"\nend\nfigure Window W1\nend\n",
       "x:3: figure W2: its parent \"w1\" is written after it"},
      {"screen 3\nend\nfigure Window W1\nend\nfigure Window W2\n  parent \"W2\"\nend\n",
       "x:5: figure W2: its parent \"W2\" is written after it"},
  };
  for (const Case& c : cases) {
    try {
      ScreenFromText(c.text, "x");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ScreenWriteError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos)
          << e.what() << "\nwanted: " << c.error;
    }
  }
}

// A parent that is not a figure name is accepted here when it is a page that an earlier figure's
// object makes.
TEST(ScreenText, ParentsWrittenFirstOrMadeByAnObjectAreAccepted) {
  // The second names a page that the first one's page object makes.
  ScreenFile f = ScreenFromText(
      "screen 3\nend\nfigure Window W1\nend\nfigure Window W2\n  parent \"w1\"\nend\n"
      "figure Window W3\n  parent \"W1_S0\"\nend\n",
      "x");
  ASSERT_EQ(f.Figures.size(), 3u);
  EXPECT_EQ(f.Figures[2].Attr.ParentName.Str(), "W1_S0");
}

TEST(ScreenWriter, RefusesWhatTheLayoutCannotHold) {
  // Versions outside 3..7 are refused at construction, before anything is written.
  EXPECT_THROW(ScreenBuilder(2), ScreenWriteError);
  EXPECT_THROW(ScreenBuilder(8), ScreenWriteError);
  // Sixteen characters overflow the 15-character name field.
  EXPECT_THROW(ScreenBuilder(3).Figure(fkText, "SIXTEEN_CHARS_XX"), ScreenWriteError);

  ScreenBuilder v4(4);
  v4.Figure(fkText, "T").LongText = std::string(256, 'x');  // compact in version 4
  EXPECT_THROW(v4.Build(), ScreenWriteError);

  ScreenBuilder v3(3);
  v3.Figure(fkText, "T").LongText = "x";  // version 3 has no long text
  EXPECT_THROW(v3.Build(), ScreenWriteError);

  ScreenBuilder data(5);
  data.Figure(fkText, "T").ObjectData = {1};  // data without a class to read it
  EXPECT_THROW(data.Build(), ScreenWriteError);

  ScreenBuilder sig(5);
  sig.File().Version = 6;  // the signature still says 5
  EXPECT_THROW(sig.Build(), ScreenWriteError);

  ScreenBuilder poly(5);
  // 101 is one more than the point list can hold.
  poly.Poly(fkPolyLine, "P", {}).Poly->Count = 101;
  EXPECT_THROW(poly.Build(), ScreenWriteError);
}

// A polygon written without points carries an empty point list: a count of
// 0, the 100 unused point slots and the two extra words, all zero.
TEST(ScreenWriter, APolygonWithoutPointsGetsAnEmptyPointList) {
  // The last 806 bytes of this file are the polygon's point list.
  const Bytes written = WriteScreen(ScreenFromText("screen 3\nend\nfigure PolyGon P\nend\n", "poly.txt"));
  ASSERT_GE(written.size(), 806u);
  EXPECT_EQ(Bytes(written.end() - 806, written.end()), Bytes(806, 0));
  ScreenBuilder b(3);
  b.Poly(fkPolygon, "P", {});
  EXPECT_EQ(written, b.Build());
}

// Runs args[0] by full path, as posix_spawn does no PATH search, with stdout sent to out and
// stderr to out + ".err". Returns the exit status, or -1 if the spawn fails or the child does not
// exit normally. args is taken by value so data() yields the mutable char* that argv needs.
int RunTool(std::vector<std::string> args, const std::string& out) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, (out + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid;
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as bytes; a file that cannot be opened reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Mkscreen, CompilesTextToAScreenFileAndDumpsItBack) {
  TempDir tmp;
  const std::string dir = tmp.path();
  // The tool path comes from the build directory macro, so the test needs mkscreen built first.
  std::string tool = std::string(KOV_BINARY_DIR) + "/tools/mkscreen";
  std::ofstream(dir + "/main.txt") << kMain;

  ASSERT_EQ(RunTool({tool, dir + "/main.txt", dir + "/MAIN.syn"}, dir + "/out"), 0)
      << Slurp(dir + "/out.err");
  std::string syn = Slurp(dir + "/MAIN.syn");
  Bytes expected = BuilderMain();
  EXPECT_EQ(Bytes(syn.begin(), syn.end()), expected);

  ASSERT_EQ(RunTool({tool, "--dump", dir + "/MAIN.syn"}, dir + "/dump.txt"), 0)
      << Slurp(dir + "/dump.txt.err");
  // The dump, compiled again, must reproduce the builder's bytes, closing the loop between binary
  // and text.
  EXPECT_EQ(WriteScreen(ScreenFromText(Slurp(dir + "/dump.txt"))), expected);

  // A bad source leaves no output behind.
  std::ofstream(dir + "/bad.txt") << "screen 3\nend\nfigure Nope X\nend\n";
  // A bad source makes the tool exit with 1, report the file name and line, and create no output
  // file.
  EXPECT_EQ(RunTool({tool, dir + "/bad.txt", dir + "/BAD.syn"}, dir + "/out"), 1);
  EXPECT_NE(Slurp(dir + "/out.err").find("bad.txt:3: unknown figure kind"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir + "/BAD.syn"));
}

}  // namespace
