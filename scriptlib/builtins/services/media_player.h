// The media players of the screens: one per figure that asked for one in its
// screen's first cycle, kept for the whole run, each driving a media device
// (platform/media/mediadevice.h) and showing video in its figure's rectangle.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/media/mediadevice.h"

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
// A player for the current figure (its Key the figure's name) with the file
// loaded, added to the list.
Mediaplayer& AddMediaPlayer(std::string_view fileName, bool stretched);

// The player modes, as MediaModeOf gives them.
inline constexpr int32_t kMediaModePlaying = 2;
inline constexpr int32_t kMediaModePaused = 5;

// The device's position, length and mode; 0 when it is closed or does not
// answer.
int32_t MediaPositionOf(Mediaplayer& p);
int32_t MediaLengthOf(Mediaplayer& p);
int32_t MediaModeOf(Mediaplayer& p);

// Opens the player's file on a new device (closing the one it had); a file
// no device takes leaves the player closed, and later commands do nothing.
void MediaOpen(Mediaplayer& p);
void MediaClose(Mediaplayer& p);
// A new file shown in the current figure's rectangle on its parent window,
// at the video's own size unless the player stretches it.
void MediaLoad(Mediaplayer& p, std::string_view fileName);
// Plays from the start when it stood at the end and no range was asked for.
void MediaPlay(Mediaplayer& p);
// The next or previous track (the start of the current one first, unless it
// is there already); without tracks, the end or the start.
void MediaSkipTrack(Mediaplayer& p, bool forward);
