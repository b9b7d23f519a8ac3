// Media devices on GStreamer: a playbin per open file, positions in
// milliseconds, the end of a play posted as MM_MCINOTIFY; video drawn into the
// figure's rectangle of its window on the display; recordings from the audio
// source into a WAV file. An empty name opens a new recording.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/media/mediadevice.h"

// The video sink is an element name; the sound output and the recording
// source are pipeline descriptions of the program's own ("fakesink
// sync=true", "audiotestsrc num-buffers=10").
struct GstMediaSettings {
  std::string audioSink = "autoaudiosink";
  std::string videoSink = "autovideosink";
  std::string audioSource = "autoaudiosrc";
  // The setting audioSink came from: a sink it cannot make is then reported
  // (settingnotice.h), and the sound goes to autoaudiosink.
  std::string audioSinkSetting = {};
};

class GstMediaEngine final : public MediaEngine {
 public:
  explicit GstMediaEngine(GstMediaSettings settings = {});
  // False when the library or its playbin element is missing.
  static bool Available();
  // callback: the window the video is shown in and notices are posted to.
  std::unique_ptr<MediaDevice> Open(std::string_view fileName, HWND callback) override;

 private:
  GstMediaSettings settings_;
};
