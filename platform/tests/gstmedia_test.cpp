/*
 * Exercises GstMediaEngine from end to end: playing a generated WAV file, falling back from an
 * unusable sound output, and recording from a test source and then saving it. Each test is skipped
 * when GStreamer's playbin is missing, and the playback tests are also skipped when sox cannot
 * write the tone. Engine::Open hands back a MediaDevice, or nullptr if it fails. Play and Record
 * take the handle of a RecordingTarget, and that target collects the MM_MCINOTIFY messages. Those
 * notices only arrive through the message queue, so the tests wait and pump in a bounded loop
 * until one lands.
 */
#include "platform/media/gstmedia.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/system/files.h"
#include "platform/system/settingnotice.h"
#include "platform/tests/support/temp_dir.h"
#include "platform/tests/support/ui_fixture.h"

namespace {

class GstMedia : public UiTest {};

TEST_F(GstMedia, PlaysAShortWaveToItsEndAndPostsTheNotice) {
  TempDir dir;
  const std::string wav = dir / "beep.wav";
  if (!GstMediaEngine::Available() ||
      std::system(("sox -n -r 8000 -c 1 '" + wav + "' synth 0.3 sine 440 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no GStreamer playbin or no sox";
  }
  GstMediaEngine engine({.audioSink = "fakesink", .videoSink = "fakesink"});
  // A file that does not exist gives no device, even with no notify handle.
  EXPECT_EQ(engine.Open(dir / "missing.wav", 0), nullptr);
  RecordingTarget target;
  std::unique_ptr<MediaDevice> d = engine.Open(wav, target.h);
  ASSERT_NE(d, nullptr);
  int32_t length = 0;
  ASSERT_TRUE(d->Length(length));
  EXPECT_NEAR(length, 300, 5);
  EXPECT_FALSE(d->HasVideo());
  EXPECT_EQ(d->DeviceType(), MCI_DEVTYPE_WAVEFORM_AUDIO);
  ASSERT_TRUE(d->Play(target.h, false, 0, false, 0));
  // The fake sink does not keep time, so the end comes as fast as it can.
  for (int i = 0; i < 200 && target.got.empty(); ++i) {
    WaitMessageTimeout(50);
    Pump();
  }
  // Playing to the end posts exactly one notice.
  ASSERT_EQ(target.got.size(), 1u);
  EXPECT_EQ(target.got[0].Msg, MM_MCINOTIFY);
  EXPECT_EQ(target.got[0].WParam, MCI_NOTIFY_SUCCESSFUL);
  int32_t mode = 0;
  d->Mode(mode);
  EXPECT_EQ(mode, MCI_MODE_STOP);
}

// A sound output the settings name but GStreamer cannot make, or an element
// that is no sound output, is said once, and the sound goes to the default
// output instead.
TEST_F(GstMedia, ASoundOutputThatCannotBeUsedIsSaidAndReplacedByTheDefault) {
  TempDir dir;
  const std::string wav = dir / "beep.wav";
  if (!GstMediaEngine::Available() ||
      std::system(("sox -n -r 8000 -c 1 '" + wav + "' synth 0.1 sine 440 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no GStreamer playbin or no sox";
  }
  // An empty why only checks the head of the notice, because the words inside the parentheses then
  // come from GStreamer.
  const struct {
    const char* sink;
    const char* why;  // "" for GStreamer's own words
  } cases[] = {
      {"nosuchsink", ""},
      {"identity", "it is no sound output: it gives an output of its own"},
      {"videotestsrc", "it is no sound output: it takes no input"},
      {"ximagesink", "it is no sound output: it takes no sound"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> said;
    SetSettingNoticeSink([&](const std::string& text) { said.push_back(text); });
    GstMediaEngine engine({.audioSink = c.sink, .videoSink = "fakesink", .audioSinkSetting = "KOV_AUDIO_SINK"});
    RecordingTarget target;
    // Opening twice with the same engine shows that the notice is said only once per engine, not
    // once per Open.
    engine.Open(wav, target.h);
    engine.Open(wav, target.h);
    SetSettingNoticeSink(nullptr);
    ASSERT_EQ(said.size(), 1u) << c.sink;
    const std::string head = "KOV_AUDIO_SINK=\"" + std::string(c.sink) + "\" is not used (";
    // rfind at position 0 is a prefix test: the notice must start with the setting name, the value
    // and the reason.
    EXPECT_EQ(said[0].rfind(head + c.why, 0), 0u) << said[0];
    EXPECT_NE(said[0].find("); autoaudiosink is used instead"), std::string::npos) << said[0];
  }
  // What the tests use is a sound output.
  std::vector<std::string> said;
  SetSettingNoticeSink([&](const std::string& text) { said.push_back(text); });
  // A sink given as a description with properties counts as a sound output and gives no notice.
  GstMediaEngine engine({.audioSink = "fakesink sync=true", .videoSink = "fakesink",
                         .audioSinkSetting = "KOV_AUDIO_SINK"});
  RecordingTarget target;
  EXPECT_NE(engine.Open(wav, target.h), nullptr);
  SetSettingNoticeSink(nullptr);
  EXPECT_EQ(said, std::vector<std::string>{});
}

// A thousand milliseconds of tone, then the source runs dry.
const GstMediaSettings kRecordingSettings{.audioSink = "fakesink",
                                          .videoSink = "fakesink",
                                          .audioSource = "audiotestsrc num-buffers=10 samplesperbuffer=800 ! "
                                                         "audio/x-raw,rate=8000,channels=1"};

// kRecordingSettings gives 10 buffers of 800 samples at 8000 Hz, which is 8000 samples or 1000 ms.
// That is the length expected after saving.
TEST_F(GstMedia, ARecordingEndsWithItsSourceAndIsSavedUnderANameTakenAsData) {
  if (!GstMediaEngine::Available()) GTEST_SKIP() << "no GStreamer playbin";
  TempDir dir;
  GstMediaEngine engine(kRecordingSettings);
  RecordingTarget target;
  std::unique_ptr<MediaDevice> d = engine.Open("", target.h);  // a new recording
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->CanRecord());
  EXPECT_FALSE(d->CanPlay());
  EXPECT_FALSE(d->Save(dir / "nothing.wav"));  // nothing recorded yet
  ASSERT_TRUE(d->Record(target.h));
  int32_t mode = 0;
  for (int i = 0; i < 200 && target.got.empty(); ++i) {
    d->Mode(mode);  // the end of the source is seen when the device is asked
    WaitMessageTimeout(50);
    Pump();
  }
  ASSERT_EQ(target.got.size(), 1u);
  EXPECT_EQ(target.got[0].WParam, MCI_NOTIFY_SUCCESSFUL);
  EXPECT_EQ(mode, MCI_MODE_STOP);

  // Quotes, an apostrophe and "!" all mean something in a shell or a GStreamer pipeline
  // description. Saving under this name and opening it again shows the name is used only as a file
  // name.
  const std::string name = dir / "it's \"a\" ! take.wav";
  ASSERT_TRUE(d->Save(name));
  EXPECT_TRUE(d->CanPlay());  // the device now holds the recording
  int32_t length = 0;
  ASSERT_TRUE(d->Length(length));
  EXPECT_NEAR(length, 1000, 5);
  std::unique_ptr<MediaDevice> again = engine.Open(name, target.h);
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(again->Length(length));
  EXPECT_NEAR(length, 1000, 5);
}

TEST_F(GstMedia, StoppingARecordingKeepsWhatWasRecorded) {
  if (!GstMediaEngine::Available()) GTEST_SKIP() << "no GStreamer playbin";
  TempDir dir;
  GstMediaEngine engine({.audioSink = "fakesink",
                         .videoSink = "fakesink",
                         .audioSource = "audiotestsrc is-live=true samplesperbuffer=800 ! audio/x-raw,rate=8000"});
  RecordingTarget target;
  std::unique_ptr<MediaDevice> d = engine.Open("", target.h);
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->Record(target.h));
  int32_t mode = 0;
  d->Mode(mode);
  EXPECT_EQ(mode, MCI_MODE_RECORD);
  int32_t position = 0;
  // The loop polls until 200 ms have been recorded, with at most 200 waits of 20 ms.
  for (int i = 0; i < 200 && position < 200; ++i) {
    WaitMessageTimeout(20);
    d->Position(position);
  }
  ASSERT_TRUE(d->Stop());
  // One pump delivers the notice that Stop posts.
  Pump();
  ASSERT_EQ(target.got.size(), 1u);
  // Ending by Stop reports the recording as aborted rather than successful.
  EXPECT_EQ(target.got[0].WParam, MCI_NOTIFY_ABORTED);
  ASSERT_TRUE(d->Save(dir / "take.wav"));
  int32_t length = 0;
  ASSERT_TRUE(d->Length(length));
  // The source's latency is counted in the position, not in the file.
  EXPECT_GT(length, 0);
}

}  // namespace
