/*
 * Keeps one list of media players for the whole run, each owning a MediaDevice, and drives that
 * device for script commands. AddMediaPlayer builds a player with the current figure's name as its
 * Key, and MediaLoad fills it in: it resets the fields, opens the file through MediaOpen, sizes
 * the rectangle from the figure or the video, then sends that rectangle to the device. Play, skip
 * and the status queries go straight to the player's device, and the queries answer 0 for a closed
 * player.
 */
#include "scriptlib/builtins/services/media_player.h"

#include <vector>

#include "platform/controls/controls.h"
#include "runtime/api/figureapi.h"

namespace {

// Never destroyed: devices still open at the end are left to the platform.
std::vector<std::unique_ptr<Mediaplayer>>& Players() {
  static auto* players = new std::vector<std::unique_ptr<Mediaplayer>>;
  return *players;
}

// The status queries; 0 when the device is closed or does not answer.
int32_t Query(Mediaplayer& p, bool (MediaDevice::*item)(int32_t&)) {
  int32_t v = 0;
  // v stays 0 when the player is closed, and is set back to 0 when the device call fails, so a
  // partly written value is never returned.
  if (p.Opened && !((*p.Device).*item)(v)) v = 0;
  return v;
}

}  // namespace

int32_t MediaPositionOf(Mediaplayer& p) { return Query(p, &MediaDevice::Position); }
int32_t MediaLengthOf(Mediaplayer& p) { return Query(p, &MediaDevice::Length); }
// The player mode: the status mode less 524.
int32_t MediaModeOf(Mediaplayer& p) { return p.Opened ? Query(p, &MediaDevice::Mode) - 524 : 0; }

void MediaClose(Mediaplayer& p) {
  if (!p.Opened) return;
  p.Device.reset();
  p.Opened = false;
  p.DeviceId = 0;
}

void MediaOpen(Mediaplayer& p) {
  // Shared by all players, so each successful open gets a new, higher id; 0 in DeviceId marks a
  // closed player.
  static int32_t lastDeviceId = 0;
  MediaClose(p);
  p.Device = OpenMediaDevice(p.FileName, p.DisplayWindow);
  if (!p.Device) return;  // the player stays closed; later commands do nothing
  p.Opened = true;
  p.DeviceId = ++lastDeviceId;
  // Frames is a tenth of the reported length, e.g. 2500 gives 250; a device that does not answer
  // gives 0.
  p.Frames = MediaLengthOf(p) / 10;
  MediaDevice& d = *p.Device;
  p.CanPlay = d.CanPlay();
  p.CanRecord = d.CanRecord();
  p.CanEject = d.CanEject();
  p.HasVideo = d.HasVideo();
  const int32_t type = d.DeviceType();
  // Only these four device types can step; every other type leaves CanStep false.
  p.CanStep = type == MCI_DEVTYPE_VCR || type == MCI_DEVTYPE_OVERLAY || type == MCI_DEVTYPE_ANIMATION ||
              type == MCI_DEVTYPE_DIGITAL_VIDEO;
  if (p.HasVideo) {
    MediaRect r;
    // When the device gives no destination, DisplayRect keeps the empty value MediaLoad set, so
    // the figure's size is used.
    if (d.WhereDestination(r)) p.DisplayRect = r;
  }
}

namespace {

bool ShowsVideo(const Mediaplayer& p) { return p.Opened && p.HasVideo; }

void Put(Mediaplayer& p, const MediaRect& r) {
  if (!ShowsVideo(p)) return;
  // Sent twice, as some video devices take only the second.
  p.Device->PutDestination(r);
  p.Device->PutDestination(r);
}

}  // namespace

void MediaLoad(Mediaplayer& p, std::string_view name) {
  MediaClose(p);
  TWinControl* parent = CurrentFigure ? CurrentFigure->Parent() : nullptr;
  p.DisplayWindow = parent ? parent->Handle() : 0;
  p.AutoRewind = true;
  p.CanPlay = p.CanStep = p.CanEject = p.CanRecord = p.HasVideo = false;
  p.UseFrom = p.UseTo = p.Opened = false;
  // The name is cut to its first 255 characters.
  p.FileName = std::string(name.substr(0, 255));
  p.DisplayRect = {};
  MediaOpen(p);
  p.Left = figapi::GetXOrg();
  p.Top = figapi::GetYOrg();
  p.Width = figapi::GetXFin() - p.Left;
  p.Height = figapi::GetYFin() - p.Top;
  // Figure from (10,20) to (330,260) gives 320x240; an unstretched player whose video reports
  // 640x480 takes 640x480 instead, keeping Left and Top.
  if (!p.Stretched && p.DisplayRect.width != 0) {
    p.Width = p.DisplayRect.width;
    p.Height = p.DisplayRect.height;
  }
  Put(p, {p.Left, p.Top, p.Width, p.Height});
  if (ShowsVideo(p)) p.Device->SetWindow(p.DisplayWindow);
  p.Played = false;
}

void MediaPlay(Mediaplayer& p) {
  // Rewinds only with no range asked for and the position equal to the length; a closed player
  // reads 0 for both.
  if (p.AutoRewind && !p.UseFrom && !p.UseTo && MediaPositionOf(p) == MediaLengthOf(p))
    p.Device->SeekToStart();
  p.Device->Play(p.DisplayWindow, p.UseFrom, p.From, p.UseTo, p.To);
  // A range applies to this one play only.
  p.UseFrom = p.UseTo = false;
  p.Played = true;
}

void MediaSkipTrack(Mediaplayer& p, bool forward) {
  MediaDevice& d = *p.Device;
  int32_t format = 0;
  // Without TMSF positions there are no tracks, so a skip just goes to the end or the start.
  if (!d.TimeFormat(format) || format != MCI_FORMAT_TMSF) {
    forward ? d.SeekToEnd() : d.SeekToStart();
    return;
  }
  const int32_t position = MediaPositionOf(p);
  const int32_t track = MciTmsfTrack(position);
  int32_t target = 0;
  if (forward) {
    int32_t tracks = 0;
    d.TrackCount(tracks);
    // Forward stops at the last track: on track 3 of 3 it seeks to track 3's start again.
    d.TrackPosition(track < tracks ? track + 1 : tracks, target);
  } else {
    d.TrackPosition(track, target);
    // Backward at 4:02:00 within track 4's first second returns to track 3; at 4:01:23 it returns
    // to the start of track 4. Track 1 never goes lower.
    if (track != 1 && MciTmsfMinute(position) == MciTmsfMinute(target) &&
        MciTmsfSecond(position) == MciTmsfSecond(target)) {
      d.TrackPosition(track - 1, target);
    }
  }
  // While playing, the device restarts from the target through MediaPlay, which uses From once and
  // then clears UseFrom; otherwise it only seeks.
  if (MediaModeOf(p) == kMediaModePlaying) {
    p.From = target;
    p.UseFrom = true;
    MediaPlay(p);
  } else {
    d.Seek(target);
  }
}

std::span<const std::unique_ptr<Mediaplayer>> MediaPlayerList() { return Players(); }

void ReleaseMediaPlayers() { Players().clear(); }

Mediaplayer* FindMediaPlayer() {
  auto& players = Players();
  if (players.empty()) return nullptr;
  // A single player is returned whatever its Key.
  if (players.size() == 1) return players.front().get();
  const std::string name = FigGetName();
  for (auto& p : players) {
    if (p->Key == name) return p.get();
  }
  return nullptr;
}

Mediaplayer& AddMediaPlayer(std::string_view fileName, bool stretched) {
  auto p = std::make_unique<Mediaplayer>();
  p->Key = FigGetName();
  p->Stretched = stretched;
  MediaLoad(*p, fileName);
  // The player lives on the heap, so the reference stays valid when the vector grows.
  Players().push_back(std::move(p));
  return *Players().back();
}
