// Media devices on GStreamer: a playbin per open file, positions in
// milliseconds, the end of a play posted as MM_MCINOTIFY. Sinks are named
// elements ("autoaudiosink", "fakesink"...).
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/mediadevice.h"

class GstMediaEngine final : public MediaEngine {
 public:
  GstMediaEngine(std::string audioSink = "autoaudiosink", std::string videoSink = "autovideosink");
  // False when the library or its playbin element is missing.
  static bool Available();
  std::unique_ptr<MediaDevice> Open(std::string_view fileName, HWND callback) override;

 private:
  std::string audioSink_, videoSink_;
};
