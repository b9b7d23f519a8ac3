/*
 * Drives the media builtins through their registered bodies against a simulated media engine and a
 * fake clock, so positions move only when a test advances time. The fixture puts three edit
 * figures on a form, registers four simulated files with the engine and installs it. InitPlayer
 * then creates a player the way a screen's first cycle would. Small helpers read a builtin's
 * ordinal result as a number or a flag, so the tests read like scripts. The last two tests instead
 * compile a small program and run it under qrun in a separate process, with GStreamer playback
 * into a sink that keeps time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>

#include "platform/system/clock.h"
#include "platform/controls/forms.h"
#include "platform/media/gstmedia.h"
#include "platform/media/mediadevice.h"
#include "platform/tests/support/temp_dir.h"
#include "platform/events/messages.h"
#include "platform/controls/stdctrls.h"
#include "runtime/api/figureapi.h"
#include "runtime/stores/sysvars.h"
#include "scriptlib/builtins/services/media_player.h"
#include "scriptlib/builtins/library/program_start.h"
#include "support/builtin_body_call.h"

namespace {

using Call = BuiltinBodyCall;

// Track length handed to the simulated disc below.
constexpr int32_t kTrackMs = 60000;

// TMSF position: track, minutes, seconds.
int32_t Tmsf(int32_t track, int32_t minutes, int32_t seconds) { return track | minutes << 8 | seconds << 16; }

// Members are declared so that the fake clock exists before the ScopedClock that installs it, and
// is destroyed after it.
class MediaBuiltins : public ::testing::Test {
 protected:
  // Each figure i sits at left 10*i, top 20, 320 by 240, so figure 1 spans (10, 20, 320, 240); the
  // video tests compare player rectangles against these bounds.
  void SetUp() override {
    kov::SetUiThread();
    form = new TForm(Application);
    for (int i = 0; i < 3; ++i) {
      figures[i] = new TEdit(form);
      figures[i]->SetParent(form);
      figures[i]->SetName("Fig" + std::to_string(i));
      figures[i]->SetBounds(10 * i, 20, 320, 240);
    }
    // Builtins read the current form and figure from these globals; tests switch CurrentFigure to
    // choose which figure a command targets.
    CurrentForm = form;
    // Simulated files: a 10000 ms sound, a 5000 ms 160 by 120 video, a three-track disc and a
    // zero-length recording target; a name not added here, such as missing.wav, fails to open.
    engine.Add("song.wav", SimMedia{10000});
    engine.Add("clip.avi", SimMedia{5000, true, 160, 120});
    engine.Add("disc.cda", SimMedia{0, false, 0, 0, 3, kTrackMs});
    engine.Add("rec.wav", SimMedia{0});
    SetMediaEngine(&engine);
  }
  // Players are released while the simulated engine is still installed, and the form is deleted
  // last because it owns the three figures.
  void TearDown() override {
    ReleaseMediaPlayers();
    SetMediaEngine(nullptr);
    // Cleared so the next test starts outside the first cycle, where INITPLAYER creates nothing.
    SystemVars.START_SCEN = 0;
    CurrentFigure = nullptr;
    CurrentForm = nullptr;
    delete form;
  }
  // A player for figure i, made in its screen's first cycle.
  void InitPlayer(int i, const char* file, bool stretched = false) {
    CurrentFigure = figures[i];
    // INITPLAYER creates a player only while START_SCEN is 1, the first cycle; setting it back to
    // 0 makes every other call run as a later cycle.
    SystemVars.START_SCEN = 1;
    Call("INITPLAYER").Str(0, file).Int(1, stretched).Run();
    SystemVars.START_SCEN = 0;
  }
  // The ordinal is narrowed to int32_t, which recovers lengths, positions and packed TMSF values;
  // Bool treats any nonzero ordinal as true.
  static int32_t Int(const char* name) { return static_cast<int32_t>(Call(name).Run().call.ordinal); }
  static bool Bool(const char* name) { return Call(name).Run().call.ordinal != 0; }
  static void Run(const char* name) { Call(name).Run(); }
  // The simulated engine measures playback against the fake clock, so positions change only
  // through this call.
  void Advance(int ms) { clock_.AdvanceMillis(static_cast<uint64_t>(ms)); }

  FakeClock clock_;
  ScopedClock useClock_{clock_};
  SimMediaEngine engine;
  TForm* form = nullptr;
  TEdit* figures[3] = {};
};

// With a single player every figure reaches it: figure 2 has none of its own yet reads the song's
// 10000 ms and starts it.
TEST_F(MediaBuiltins, OnePlayerAnswersForEveryFigure) {
  InitPlayer(0, "song.wav");
  CurrentFigure = figures[2];
  EXPECT_EQ(Int("GETLENGTHMEDIA"), 10000);
  Run("PLAYMEDIA");
  Advance(3000);
  EXPECT_EQ(Int("GETPOSITIONMEDIA"), 3000);
  EXPECT_TRUE(Bool("MEDIAPLAYING"));
}

// With two players, a figure that owns neither gets the defaults: length 0, at zero, not at end,
// not playing, and its PLAYMEDIA starts nothing.
TEST_F(MediaBuiltins, WithTwoPlayersAFigureWithoutOneGetsNothing) {
  InitPlayer(0, "song.wav");
  InitPlayer(1, "clip.avi");
  CurrentFigure = figures[2];
  Run("PLAYMEDIA");
  EXPECT_EQ(Int("GETLENGTHMEDIA"), 0);
  EXPECT_TRUE(Bool("MEDIAATZERO"));
  EXPECT_FALSE(Bool("MEDIAATEND"));
  EXPECT_FALSE(Bool("MEDIAPLAYING"));
  CurrentFigure = figures[1];
  EXPECT_EQ(Int("GETLENGTHMEDIA"), 5000);
  Advance(1000);
  EXPECT_EQ(Int("GETPOSITIONMEDIA"), 0) << "the play above went nowhere";
  ReleaseMediaPlayers();
  EXPECT_TRUE(Bool("MEDIAATZERO")) << "no player at all";
  EXPECT_FALSE(Bool("MEDIAATEND"));
}

// A call outside the first cycle creates nothing; two calls for one figure create two players, and
// lookups answer with the first, song.wav, keyed by the figure's name.
TEST_F(MediaBuiltins, PlayersAreMadeInTheFirstCycleOnlyAndTheFirstAnswers) {
  CurrentFigure = figures[0];
  Call("INITPLAYER").Str(0, "song.wav").Run();
  EXPECT_TRUE(MediaPlayerList().empty()) << "a later cycle";
  InitPlayer(0, "song.wav");
  InitPlayer(0, "clip.avi");
  ASSERT_EQ(MediaPlayerList().size(), 2u);
  EXPECT_EQ(FindMediaPlayer(), MediaPlayerList()[0].get());
  EXPECT_EQ(Int("GETLENGTHMEDIA"), 10000);
  EXPECT_EQ(MediaPlayerList()[0]->Key, "Fig0");
}

// Playing 12000 ms of a 10000 ms song ends it: the player reports at end and not playing, and a
// successful completion notice is posted to the form's window.
TEST_F(MediaBuiltins, PlayAtTheEndStartsAgainAndTheEndIsPosted) {
  InitPlayer(0, "song.wav");
  Run("PLAYMEDIA");
  Advance(12000);
  EXPECT_TRUE(Bool("MEDIAATEND"));
  EXPECT_FALSE(Bool("MEDIAPLAYING")) << "at the end";
  MSG m{};
  ASSERT_TRUE(PeekMessage(&m, form->Handle(), MM_MCINOTIFY, MM_MCINOTIFY, PM_REMOVE));
  EXPECT_EQ(m.wParam, MCI_NOTIFY_SUCCESSFUL);
  // Playing from the end starts again at 0, so 1000 ms later the position reads 1000.
  Run("PLAYMEDIA");
  Advance(1000);
  EXPECT_EQ(Int("GETPOSITIONMEDIA"), 1000);
}

// STOPMEDIA freezes the position at 4000 ms while MEDIAPLAYING stays true, until REWINDMEDIA
// returns to zero.
TEST_F(MediaBuiltins, StopInTheMiddleStillCountsAsPlaying) {
  InitPlayer(0, "song.wav");
  EXPECT_FALSE(Bool("MEDIAPLAYING")) << "never played";
  Run("PLAYMEDIA");
  Advance(4000);
  Run("STOPMEDIA");
  Advance(1000);
  EXPECT_EQ(Int("GETPOSITIONMEDIA"), 4000);
  EXPECT_TRUE(Bool("MEDIAPLAYING"));
  Run("REWINDMEDIA");
  EXPECT_TRUE(Bool("MEDIAATZERO"));
  EXPECT_FALSE(Bool("MEDIAPLAYING"));
}

// Pause toggles: before any play it does nothing; after 1000 ms of play it holds 1000; a second
// pause resumes, so 500 ms later it reads 1500; after STOPMEDIA a RESUMEMEDIA still plays,
// reaching 2000.
TEST_F(MediaBuiltins, PauseTwicePausesThenResumes) {
  InitPlayer(0, "song.wav");
  Run("PAUSEMEDIA");
  Advance(500);
  EXPECT_EQ(Int("GETPOSITIONMEDIA"), 0) << "neither playing nor paused";
  Run("PLAYMEDIA");
  Advance(1000);
  Run("PAUSEMEDIA");
  Advance(1000);
  EXPECT_EQ(Int("GETPOSITIONMEDIA"), 1000);
  Run("PAUSEMEDIA");
  Advance(500);
  EXPECT_EQ(Int("GETPOSITIONMEDIA"), 1500);
  Run("STOPMEDIA");
  Run("RESUMEMEDIA");
  Advance(500);
  EXPECT_EQ(Int("GETPOSITIONMEDIA"), 2000) << "a refused resume plays";
}

// Only a video can step, and one step is a tenth of its length, 5000 / 10 = 500 ms, the value
// shown as Frames. Two steps and one back leave 500; after playing past the end, a step first
// rewinds and so lands on 500 again.
TEST_F(MediaBuiltins, StepsOnlyVideoByATenthOfItsLength) {
  InitPlayer(0, "song.wav");
  Run("STEPMEDIA");
  EXPECT_EQ(Int("GETPOSITIONMEDIA"), 0);
  EXPECT_FALSE(MediaPlayerList()[0]->CanStep);
  // NEWMEDIA reopens the same player with another file, so the list still has one player and p
  // refers to it.
  Call("NEWMEDIA").Str(0, "clip.avi").Run();
  Mediaplayer& p = *MediaPlayerList()[0];
  EXPECT_TRUE(p.CanStep);
  EXPECT_EQ(p.Frames, 500);
  Run("STEPMEDIA");
  Run("STEPMEDIA");
  Run("BACKMEDIA");
  EXPECT_EQ(Int("GETPOSITIONMEDIA"), 500);
  Run("PLAYMEDIA");
  Advance(6000);
  Run("STEPMEDIA");
  EXPECT_EQ(Int("GETPOSITIONMEDIA"), 500) << "rewound first at the end";
}

// Figure 0's unstretched player keeps the clip's 160 by 120 at the figure's left and top (0, 20);
// figure 1's stretched player takes the figure's full bounds. Both draw on the form's window.
TEST_F(MediaBuiltins, VideoKeepsItsSizeUnlessStretched) {
  InitPlayer(0, "clip.avi");
  InitPlayer(1, "clip.avi", true);
  const Mediaplayer& natural = *MediaPlayerList()[0];
  const Mediaplayer& stretched = *MediaPlayerList()[1];
  EXPECT_EQ(natural.DisplayWindow, form->Handle());
  EXPECT_EQ(std::tuple(natural.Left, natural.Top, natural.Width, natural.Height), std::tuple(0, 20, 160, 120));
  EXPECT_EQ(std::tuple(stretched.Left, stretched.Top, stretched.Width, stretched.Height),
            std::tuple(10, 20, 320, 240));
}

TEST_F(MediaBuiltins, TrackSkipFollowsTheTracksOfATmsfDevice) {
  InitPlayer(0, "disc.cda");
  struct Case {
    int32_t from;
    const char* command;
    int32_t to;
  } cases[] = {
      {Tmsf(2, 0, 30), "NEXTTRACK", Tmsf(3, 0, 0)},
      {Tmsf(3, 0, 40), "NEXTTRACK", Tmsf(3, 0, 0)},       // the last track
      {Tmsf(2, 0, 30), "PREVIOUSTRACK", Tmsf(2, 0, 0)},   // to the start of this track
      {Tmsf(2, 0, 0), "PREVIOUSTRACK", Tmsf(1, 0, 0)},    // at its start: the one before
      {Tmsf(1, 0, 0), "PREVIOUSTRACK", Tmsf(1, 0, 0)},
  };
  for (const Case& c : cases) {
    // Seeks go to the device directly, bypassing the builtins; the skip's result is read back in
    // the same packing, and std::hex prints it so its bytes show track, minutes and seconds.
    MediaPlayerList()[0]->Device->Seek(c.from);
    Run(c.command);
    EXPECT_EQ(Int("GETPOSITIONMEDIA"), c.to) << c.command << " from " << std::hex << c.from;
  }
  // The last case leaves track 1 at its start; play then a skip move to track 2, and playing
  // continues there, so 2000 ms later the position is track 2 at 0:02.
  Run("PLAYMEDIA");
  Run("NEXTTRACK");
  Advance(2000);
  EXPECT_EQ(Int("GETPOSITIONMEDIA"), Tmsf(2, 0, 2)) << "playing goes on from the next track";

  Call("NEWMEDIA").Str(0, "song.wav").Run();
  Run("NEXTTRACK");
  EXPECT_TRUE(Bool("MEDIAATEND")) << "without tracks: to the end";
  Run("PREVIOUSTRACK");
  EXPECT_TRUE(Bool("MEDIAATZERO"));
}

// A failed open still creates the player, with Opened false and device id 0; every listed command
// then does nothing and the queries answer 0 or false.
TEST_F(MediaBuiltins, AFileThatCannotBeOpenedLeavesThePlayerClosed) {
  InitPlayer(0, "missing.wav");
  const Mediaplayer& p = *MediaPlayerList()[0];
  EXPECT_FALSE(p.Opened);
  EXPECT_EQ(p.DeviceId, 0);
  for (const char* command : {"PLAYMEDIA", "STEPMEDIA", "NEXTTRACK", "PAUSEMEDIA", "MEDIAOPEN", "SAVERECORDINGMEDIA"}) {
    Run(command);
  }
  EXPECT_EQ(Int("GETLENGTHMEDIA"), 0);
  EXPECT_EQ(Int("GETPOSITIONMEDIA"), 0);
  EXPECT_FALSE(Bool("MEDIAPLAYING"));
  // NEWMEDIA opens song.wav on that same player; MEDIACLOSE closes it again, after which the
  // length reads 0.
  Call("NEWMEDIA").Str(0, "song.wav").Run();
  EXPECT_TRUE(p.Opened);
  Run("MEDIACLOSE");
  EXPECT_FALSE(p.Opened);
  EXPECT_EQ(Int("GETLENGTHMEDIA"), 0);
}

// The 2000 ms recorded between STARTRECORDINGMEDIA and STOPMEDIA is saved under the player's own
// file name, which the engine's saved map records.
TEST_F(MediaBuiltins, RecordingIsSavedUnderThePlayersFileName) {
  InitPlayer(0, "rec.wav");
  Run("MEDIACLOSE");
  Run("STARTRECORDINGMEDIA");
  Advance(2000);
  Run("STOPMEDIA");
  Run("SAVERECORDINGMEDIA");
  EXPECT_EQ(engine.saved["rec.wav"], 2000);
}

// The fixture sets up no mixer, so the volume query answers 0.
TEST_F(MediaBuiltins, NoMixerGivesNoMicrophoneVolume) { EXPECT_EQ(Int("GETMICROPHONEVOLUME"), 0); }

}  // namespace

// StopScriptLibrary, the program's end, empties the player list even with players on two figures.
TEST_F(MediaBuiltins, TheProgramsEndReleasesEveryPlayer) {
  InitPlayer(0, "song.wav");
  InitPlayer(1, "clip.avi");
  StopScriptLibrary();
  EXPECT_TRUE(MediaPlayerList().empty());
}

namespace {

// A mono 16-bit WAV file of the given length, a tone at 440 Hz.
std::string WriteWav(const std::string& path, int ms) {
  // At 8000 samples per second, 2000 ms gives 16000 samples of 2 bytes, so 32000 data bytes and a
  // RIFF size of 36 + 32000 = 32036.
  const uint32_t rate = 8000, samples = rate * static_cast<uint32_t>(ms) / 1000, bytes = samples * 2;
  std::string w = "RIFF";
  // Both lambdas append the lowest byte first, the little-endian order RIFF uses.
  auto u32 = [&w](uint32_t v) { for (int i = 0; i < 4; ++i) w += static_cast<char>(v >> (8 * i)); };
  auto u16 = [&w](uint16_t v) { w += static_cast<char>(v), w += static_cast<char>(v >> 8); };
  u32(36 + bytes);
  w += "WAVEfmt ";
  // The fmt chunk: 16 bytes giving PCM format 1, one channel, the sample rate, byte rate rate * 2,
  // block align 2 and 16 bits per sample.
  u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
  w += "data";
  u32(bytes);
  // A step of 0.3456 radians per sample at 8000 Hz gives 0.3456 * 8000 / 2π, about 440 cycles per
  // second. Amplitude 8000 fits int16, and the cast to uint16_t keeps the two's-complement bits.
  for (uint32_t i = 0; i < samples; ++i) u16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 0.3456))));
  // The temporary stream is flushed and closed at the end of the statement, so the file is
  // complete when the path is returned.
  std::ofstream(path, std::ios::binary) << w;
  return path;
}

// Compiles the program in the folder and runs it under qrun, sound to a
// sink that keeps time; its variables by name.
std::map<std::string, std::string> RunUnderQrun(const std::string& folder, const std::string& source) {
  // qpc compiles M.pas to M.QPU in the same folder, which qrun then runs.
  std::ofstream(folder + "/M.pas") << source;
  const std::string bin = std::string(KOV_BINARY_DIR) + "/bin/";
  std::map<std::string, std::string> v;
  // EXPECT rather than ASSERT: a failed compile or run is recorded and the function carries on.
  EXPECT_EQ(std::system((bin + "qpc '" + folder + "/M.pas' >/dev/null").c_str()), 0);
  // DISPLAY is unset so no display is available, and KOV_AUDIO_SINK routes sound to a GStreamer
  // fakesink with sync=true, which consumes it at playback speed so positions advance in real
  // time. Standard error is kept for the failure message.
  const std::string run = "env -u DISPLAY KOV_AUDIO_SINK='fakesink sync=true' " + bin + "qrun '" + folder +
                          "/M.QPU' >'" + folder + "/out.txt' 2>'" + folder + "/err.txt'";
  EXPECT_EQ(std::system(run.c_str()), 0) << ReadWholeFile(folder + "/err.txt");
  std::istringstream out(ReadWholeFile(folder + "/out.txt"));
  // Each output line NAME=VALUE is split at its first '='; lines without one are skipped.
  for (std::string line; std::getline(out, line);)
    if (const size_t eq = line.find('='); eq != std::string::npos) v[line.substr(0, eq)] = line.substr(eq + 1);
  return v;
}

// A program that runs scripts without the configurator (qrun) plays sound
// too, to the sound output its setting names; no display is needed.
TEST(MediaOutsideTheConfigurator, AScriptUnderQrunPlaysAWavToItsEnd) {
  // Skipped where GStreamer's playbin is unavailable, since the script plays for real.
  if (!GstMediaEngine::Available()) GTEST_SKIP() << "no GStreamer playbin";
  TempDir dir;
  const std::string wav = WriteWav(dir.path() + "/Tone.wav", 2000);
  // Waits are bounded by the clock, at most 20 s (0.00023 days) each.
  std::map<std::string, std::string> v = RunUnderQrun(
      dir.path(),
      "PROGRAM M;\nVAR LEN, POS1, POS2 : INTEGER; PLAYING, ATEND, ATZERO : BOOLEAN; T, D : REAL;\nBEGIN\n"
      "  INITPLAYER('" + wav + "', FALSE);\n"
      "  LEN := GETLENGTHMEDIA;\n  ATZERO := MEDIAATZERO;\n  PLAYMEDIA;\n  T := NOW;\n"
      "  REPEAT POS1 := GETPOSITIONMEDIA; D := NOW - T; UNTIL (POS1 >= 300) OR (D > 0.00023);\n"
      "  PLAYING := MEDIAPLAYING;\n  T := NOW;\n"
      "  REPEAT ATEND := MEDIAATEND; D := NOW - T; UNTIL ATEND OR (D > 0.00023);\n"
      "  POS2 := GETPOSITIONMEDIA;\nEND.\n");
  // The reported length may differ from the written 2000 ms by up to 20; POS2, read once the end
  // is seen, must equal it exactly.
  EXPECT_NEAR(std::stoi(v["LEN"]), 2000, 20);
  EXPECT_EQ(v["ATZERO"], "TRUE");
  // POS1 of at least 300 shows the first wait ended because playback advanced, not because of its
  // time bound.
  EXPECT_GE(std::stoi(v["POS1"]), 300);
  EXPECT_EQ(v["PLAYING"], "TRUE");
  EXPECT_EQ(v["ATEND"], "TRUE");
  EXPECT_EQ(v["POS2"], v["LEN"]);
}

// A track skip (a file has one track: to its end, or back to its start)
// returns with the position it set, also right after a play.
TEST(MediaOutsideTheConfigurator, ATrackSkipReturnsAtThePositionItSet) {
  if (!GstMediaEngine::Available()) GTEST_SKIP() << "no GStreamer playbin";
  TempDir dir;
  const std::string wav = WriteWav(dir.path() + "/Tone.wav", 2000);
  std::map<std::string, std::string> v = RunUnderQrun(
      dir.path(),
      "PROGRAM M;\nVAR LEN, ENDPOS, STARTPOS : INTEGER; ATEND, ATZERO : BOOLEAN;\nBEGIN\n"
      "  INITPLAYER('" + wav + "', FALSE);\n  LEN := GETLENGTHMEDIA;\n"
      "  PLAYMEDIA;\n  NEXTTRACK;\n  ENDPOS := GETPOSITIONMEDIA;\n  ATEND := MEDIAATEND;\n"
      "  PLAYMEDIA;\n  PREVIOUSTRACK;\n  STARTPOS := GETPOSITIONMEDIA;\n  ATZERO := MEDIAATZERO;\nEND.\n");
  // NEXTTRACK right after PLAYMEDIA lands exactly on the length, and PREVIOUSTRACK after another
  // play lands on 0, with the end and zero flags agreeing.
  EXPECT_NEAR(std::stoi(v["LEN"]), 2000, 20);
  EXPECT_EQ(v["ENDPOS"], v["LEN"]);
  EXPECT_EQ(v["ATEND"], "TRUE");
  EXPECT_EQ(v["STARTPOS"], "0");
  EXPECT_EQ(v["ATZERO"], "TRUE");
}

}  // namespace
