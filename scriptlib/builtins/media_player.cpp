/*
 * Media player built-ins. INITPLAYER makes one Mediaplayer for a figure during the first cycle and
 * adds it to a process-wide list. Later bodies reach it through FindMediaPlayer, by the current
 * figure's name, or as the sole player. Load resets a player, opens its MediaDevice through Open
 * and places the video area, and Open caches the device's abilities and frame step. Bodies that
 * drive the device go through OpenPlayer and do nothing on a closed player, while the queries
 * answer 0 or false.
 */
#include "scriptlib/builtins/media_player.h"

#include <vector>

#include "platform/controls/controls.h"
#include "platform/controls/forms.h"
#include "platform/media/mixer.h"
#include "runtime/api/figureapi.h"
#include "runtime/stores/sysvars.h"
#include "scriptlib/core/library_vars.h"

namespace {

// Never destroyed: devices still open at the end are left to the platform.
std::vector<std::unique_ptr<Mediaplayer>>& Players() {
  static auto* players = new std::vector<std::unique_ptr<Mediaplayer>>;
  return *players;
}

// ModeOf subtracts 524 from the device's mode, so these match device modes 526 and 529. A closed
// player's mode 0 matches neither.
constexpr int32_t kModePlaying = 2;
constexpr int32_t kModePaused = 5;

// The status queries; 0 when the device is closed or does not answer.
int32_t Query(Mediaplayer& p, bool (MediaDevice::*item)(int32_t&)) {
  int32_t v = 0;
  // The device answers through v, and a failed query is forced back to 0 whatever it left there.
  if (p.Opened && !((*p.Device).*item)(v)) v = 0;
  return v;
}
int32_t PositionOf(Mediaplayer& p) { return Query(p, &MediaDevice::Position); }
int32_t LengthOf(Mediaplayer& p) { return Query(p, &MediaDevice::Length); }
// The player mode: the status mode less 524.
int32_t ModeOf(Mediaplayer& p) { return p.Opened ? Query(p, &MediaDevice::Mode) - 524 : 0; }

void Close(Mediaplayer& p) {
  if (!p.Opened) return;
  p.Device.reset();
  p.Opened = false;
  p.DeviceId = 0;
}

void Open(Mediaplayer& p) {
  // One counter serves all players, so every successful open, a reopen included, gets a new id
  // from 1 upward.
  static int32_t lastDeviceId = 0;
  Close(p);
  p.Device = OpenMediaDevice(p.FileName, p.DisplayWindow);
  if (!p.Device) return;  // the player stays closed; later commands do nothing
  p.Opened = true;
  p.DeviceId = ++lastDeviceId;
  // The step used by STEPMEDIA and BACKMEDIA is a tenth of the length: a length of 5000 steps 500.
  p.Frames = LengthOf(p) / 10;
  MediaDevice& d = *p.Device;
  p.CanPlay = d.CanPlay();
  p.CanRecord = d.CanRecord();
  p.CanEject = d.CanEject();
  p.HasVideo = d.HasVideo();
  const int32_t type = d.DeviceType();
  p.CanStep = type == MCI_DEVTYPE_VCR || type == MCI_DEVTYPE_OVERLAY || type == MCI_DEVTYPE_ANIMATION ||
              type == MCI_DEVTYPE_DIGITAL_VIDEO;
  if (p.HasVideo) {
    MediaRect r;
    // When the device reports no destination, DisplayRect keeps its earlier value. After Load that
    // value is the empty rectangle, so the figure's size is used.
    if (d.WhereDestination(r)) p.DisplayRect = r;
  }
}

bool ShowsVideo(const Mediaplayer& p) { return p.Opened && p.HasVideo; }

void Put(Mediaplayer& p, const MediaRect& r) {
  if (!ShowsVideo(p)) return;
  // Sent twice, as some video devices take only the second.
  p.Device->PutDestination(r);
  p.Device->PutDestination(r);
}

void Load(Mediaplayer& p, std::string_view name) {
  Close(p);
  TWinControl* parent = CurrentFigure ? CurrentFigure->Parent() : nullptr;
  // The video goes into the window of the figure's parent, or into 0 when there is no current
  // figure or no parent.
  p.DisplayWindow = parent ? parent->Handle() : 0;
  p.AutoRewind = true;
  p.CanPlay = p.CanStep = p.CanEject = p.CanRecord = p.HasVideo = false;
  p.UseFrom = p.UseTo = p.Opened = false;
  p.FileName = std::string(name.substr(0, 255));
  p.DisplayRect = {};
  Open(p);
  p.Left = figapi::GetXOrg();
  p.Top = figapi::GetYOrg();
  p.Width = figapi::GetXFin() - p.Left;
  p.Height = figapi::GetYFin() - p.Top;
  // Unstretched video keeps the device's own size at the figure's origin. A figure from (10,10) to
  // (330,250) showing 640x480 video gets width 640 and height 480, not 320 by 240.
  if (!p.Stretched && p.DisplayRect.width != 0) {
    p.Width = p.DisplayRect.width;
    p.Height = p.DisplayRect.height;
  }
  Put(p, {p.Left, p.Top, p.Width, p.Height});
  if (ShowsVideo(p)) p.Device->SetWindow(p.DisplayWindow);
  p.Played = false;
}

void Play(Mediaplayer& p) {
  // A play without a range starts again from the beginning when the position sits at the end. When
  // From or To is set, the range decides.
  if (p.AutoRewind && !p.UseFrom && !p.UseTo && PositionOf(p) == LengthOf(p)) p.Device->SeekToStart();
  p.Device->Play(p.DisplayWindow, p.UseFrom, p.From, p.UseTo, p.To);
  p.UseFrom = p.UseTo = false;
  p.Played = true;
}

void SkipTrack(Mediaplayer& p, bool forward) {
  MediaDevice& d = *p.Device;
  int32_t format = 0;
  // Without the TMSF (track, minute, second, frame) format there are no tracks to skip, so the
  // skip goes to either end.
  if (!d.TimeFormat(format) || format != MCI_FORMAT_TMSF) {
    forward ? d.SeekToEnd() : d.SeekToStart();
    return;
  }
  const int32_t position = PositionOf(p);
  const int32_t track = MciTmsfTrack(position);
  int32_t target = 0;
  if (forward) {
    int32_t tracks = 0;
    d.TrackCount(tracks);
    // Forward goes to the next track's start, or to the last track's start when already on the
    // last track.
    d.TrackPosition(track < tracks ? track + 1 : tracks, target);
  } else {
    d.TrackPosition(track, target);
    // Backward goes to the start of the current track. When the position already sits at that
    // start, to the second, it goes to the previous track instead. Track 1 has no previous track.
    if (track != 1 && MciTmsfMinute(position) == MciTmsfMinute(target) &&
        MciTmsfSecond(position) == MciTmsfSecond(target)) {
      d.TrackPosition(track - 1, target);
    }
  }
  // A playing device restarts from the target through Play; otherwise only the position moves.
  if (ModeOf(p) == kModePlaying) {
    p.From = target;
    p.UseFrom = true;
    Play(p);
  } else {
    d.Seek(target);
  }
}

// ---- bodies

// The current figure's player with its device open, else nullptr.
Mediaplayer* OpenPlayer() {
  Mediaplayer* p = FindMediaPlayer();
  return p && p->Opened ? p : nullptr;
}

void InitPlayerB(BuiltinCall& call) {
  // A program without screens (qrun, the engine) makes its players in its
  // first run, as a screen does in its first cycle.
  const bool firstCycle = SystemVars.START_SCEN || (!CurrentForm && LibraryVars.START_PROG);
  // Only a first cycle makes a player. A call in any other cycle does nothing.
  if (!firstCycle) return;
  auto p = std::make_unique<Mediaplayer>();
  p->Key = FigGetName();
  // Argument 0 is the file name, and argument 1 says whether the video is stretched to the figure.
  p->Stretched = call.Bool(1);
  Load(*p, call.Str(0));
  Players().push_back(std::move(p));
}

void NewMediaB(BuiltinCall& call) {
  if (Mediaplayer* p = FindMediaPlayer()) Load(*p, call.Str(0));
}

void MediaOpenB(BuiltinCall&) {
  if (Mediaplayer* p = FindMediaPlayer()) Open(*p);
}

void MediaCloseB(BuiltinCall&) {
  if (Mediaplayer* p = FindMediaPlayer()) Close(*p);
}

void PlayB(BuiltinCall&) {
  if (Mediaplayer* p = OpenPlayer()) Play(*p);
}

void StopB(BuiltinCall&) {
  if (Mediaplayer* p = OpenPlayer()) p->Device->Stop();
}

void PauseOnlyB(BuiltinCall&) {
  if (Mediaplayer* p = OpenPlayer()) p->Device->Pause();
}

void ResumeB(BuiltinCall&) {
  // When the device cannot resume, the player starts playing again instead.
  if (Mediaplayer* p = OpenPlayer(); p && !p->Device->Resume(p->DisplayWindow)) Play(*p);
}

void PauseB(BuiltinCall& call) {
  Mediaplayer* p = OpenPlayer();
  if (!p) return;
  // PAUSEMEDIA toggles: playing pauses, paused resumes, and any other mode is left alone.
  const int32_t mode = ModeOf(*p);
  if (mode == kModePlaying) PauseOnlyB(call);
  if (mode == kModePaused) ResumeB(call);
}

void RewindB(BuiltinCall&) {
  if (Mediaplayer* p = OpenPlayer()) p->Device->SeekToStart();
}

void StepB(BuiltinCall&) {
  Mediaplayer* p = OpenPlayer();
  if (!p || !p->HasVideo) return;
  if (p->AutoRewind && PositionOf(*p) == LengthOf(*p)) p->Device->SeekToStart();
  p->Device->Step(p->Frames, false);
}

void BackB(BuiltinCall&) {
  if (Mediaplayer* p = OpenPlayer(); p && p->HasVideo) p->Device->Step(p->Frames, true);
}

void NextTrackB(BuiltinCall&) {
  if (Mediaplayer* p = OpenPlayer()) SkipTrack(*p, true);
}

void PreviousTrackB(BuiltinCall&) {
  if (Mediaplayer* p = OpenPlayer()) SkipTrack(*p, false);
}

void StartRecordingB(BuiltinCall&) {
  Mediaplayer* p = FindMediaPlayer();
  if (!p) return;
  if (!p->Opened) Open(*p);
  if (p->Opened) p->Device->Record(p->DisplayWindow);
}

void SaveRecordingB(BuiltinCall&) {
  if (Mediaplayer* p = OpenPlayer(); p && !p->FileName.empty()) p->Device->Save(p->FileName);
}

void PositionB(BuiltinCall& call) {
  Mediaplayer* p = FindMediaPlayer();
  call.ReturnInt(p ? PositionOf(*p) : 0);
}

void LengthB(BuiltinCall& call) {
  Mediaplayer* p = FindMediaPlayer();
  call.ReturnInt(p ? LengthOf(*p) : 0);
}

// No player counts as being at zero. A closed player reads position and length as 0, so it is both
// at zero and at the end.
void AtZeroB(BuiltinCall& call) {
  Mediaplayer* p = FindMediaPlayer();
  call.ReturnBool(!p || PositionOf(*p) == 0);
}

void AtEndB(BuiltinCall& call) {
  Mediaplayer* p = FindMediaPlayer();
  call.ReturnBool(p && PositionOf(*p) == LengthOf(*p));
}

void PlayingB(BuiltinCall& call) {
  Mediaplayer* p = FindMediaPlayer();
  if (!p || !p->Played) return call.ReturnBool(false);
  const int32_t position = PositionOf(*p);
  // Only a player that has played counts, and only while its position lies between the two ends. A
  // paused player partway through therefore also reads as playing.
  call.ReturnBool(position != 0 && position != LengthOf(*p));
}

void MicrophoneVolumeB(BuiltinCall& call) { call.ReturnInt(MicrophoneVolume()); }

const FigureBuiltinBody kBodies[] = {
    {"INITPLAYER", InitPlayerB},
    {"NEWMEDIA", NewMediaB},
    {"PLAYMEDIA", PlayB},
    {"STOPMEDIA", StopB},
    {"PAUSEMEDIA", PauseB},
    {"PAUSEONLYMEDIA", PauseOnlyB},
    {"RESUMEMEDIA", ResumeB},
    {"STEPMEDIA", StepB},
    {"BACKMEDIA", BackB},
    {"PREVIOUSTRACK", PreviousTrackB},
    {"NEXTTRACK", NextTrackB},
    {"REWINDMEDIA", RewindB},
    {"GETPOSITIONMEDIA", PositionB},
    {"GETLENGTHMEDIA", LengthB},
    {"MEDIAATZERO", AtZeroB},
    {"MEDIAATEND", AtEndB},
    {"MEDIAPLAYING", PlayingB},
    {"STARTRECORDINGMEDIA", StartRecordingB},
    {"SAVERECORDINGMEDIA", SaveRecordingB},
    {"MEDIAOPEN", MediaOpenB},
    {"MEDIACLOSE", MediaCloseB},
    {"GETMICROPHONEVOLUME", MicrophoneVolumeB},
};

}  // namespace

std::span<const std::unique_ptr<Mediaplayer>> MediaPlayerList() { return Players(); }

void ReleaseMediaPlayers() { Players().clear(); }

Mediaplayer* FindMediaPlayer() {
  auto& players = Players();
  if (players.empty()) return nullptr;
  // A single player answers for every figure, whatever its key.
  if (players.size() == 1) return players.front().get();
  const std::string name = FigGetName();
  for (auto& p : players) {
    // With several players, the answer is the first one whose key is the current figure's name.
    if (p->Key == name) return p.get();
  }
  return nullptr;
}

std::span<const FigureBuiltinBody> MediaBuiltinBodies() { return kBodies; }
