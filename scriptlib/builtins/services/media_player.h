// The media players of the screens: one per figure that asked for one in its
// screen's first cycle, kept for the whole run, each driving a media device
// (platform/media/mediadevice.h) and showing video in its figure's rectangle.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/media/mediadevice.h"
#include "scriptlib/core/builtin_call.h"

struct Mediaplayer {
  std::string Key;  // the figure's name
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool Stretched = false;
  HWND DisplayWindow = 0;
  bool CanPlay = false, CanStep = false, CanEject = false, CanRecord = false, HasVideo = false;
  bool UseFrom = false, UseTo = false;
  int32_t DeviceId = 0;
  bool Opened = false;
  int32_t To = 0, From = 0;
  int32_t Frames = 0;
  std::string FileName;
  bool AutoRewind = false;
  MediaRect DisplayRect;
  bool Played = false;
  std::unique_ptr<MediaDevice> Device;
};

// Creation order. Entries live until the program ends.
std::span<const std::unique_ptr<Mediaplayer>> MediaPlayerList();
// Empties the list (program end, and tests).
void ReleaseMediaPlayers();
// The only player, or the first whose Key is the current figure's name.
Mediaplayer* FindMediaPlayer();

std::span<const FigureBuiltinBody> MediaBuiltinBodies();
