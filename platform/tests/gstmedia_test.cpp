#include "platform/gstmedia.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/files.h"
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
  GstMediaEngine engine("fakesink", "fakesink");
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
  ASSERT_EQ(target.got.size(), 1u);
  EXPECT_EQ(target.got[0].Msg, MM_MCINOTIFY);
  EXPECT_EQ(target.got[0].WParam, MCI_NOTIFY_SUCCESSFUL);
  int32_t mode = 0;
  d->Mode(mode);
  EXPECT_EQ(mode, MCI_MODE_STOP);
}

}  // namespace
