/*
 * Provides the bodies for the media-player script routines. INITPLAYER creates a figure's player
 * only in the first cycle, and later calls find it again through FindMediaPlayer. Routines that
 * drive playback go through OpenPlayer and do nothing until the device is open. Loading, opening,
 * closing and the position queries use the player as soon as it exists. PAUSEMEDIA picks pause or
 * resume from the player's current mode.
 */
#include "scriptlib/builtins/objects/media.h"

#include "platform/controls/forms.h"
#include "platform/media/mixer.h"
#include "runtime/stores/sysvars.h"
#include "runtime/screens/figurestate.h"
#include "scriptlib/builtins/services/media_player.h"
#include "scriptlib/core/library_vars.h"

namespace {

// The current figure's player with its device open, else nullptr.
Mediaplayer* OpenPlayer() {
  Mediaplayer* p = FindMediaPlayer();
  return p && p->Opened ? p : nullptr;
}

void InitPlayerB(BuiltinCall& call) {
  // A program without screens (qrun, the engine) makes its players in its
  // first run, as a screen does in its first cycle.
  const bool firstCycle = SystemVars.START_SCEN || (!CurrentForm && LibraryVars.START_PROG);
  // Later calls return at once, so scripts can keep the call in their cycle code.
  if (!firstCycle) return;
  AddMediaPlayer(call.Str(0), call.Bool(1));
}

void NewMediaB(BuiltinCall& call) {
  if (Mediaplayer* p = FindMediaPlayer()) MediaLoad(*p, call.Str(0));
}

void MediaOpenB(BuiltinCall&) {
  if (Mediaplayer* p = FindMediaPlayer()) MediaOpen(*p);
}

void MediaCloseB(BuiltinCall&) {
  if (Mediaplayer* p = FindMediaPlayer()) MediaClose(*p);
}

void PlayB(BuiltinCall&) {
  if (Mediaplayer* p = OpenPlayer()) MediaPlay(*p);
}

void StopB(BuiltinCall&) {
  if (Mediaplayer* p = OpenPlayer()) p->Device->Stop();
}

void PauseOnlyB(BuiltinCall&) {
  if (Mediaplayer* p = OpenPlayer()) p->Device->Pause();
}

void ResumeB(BuiltinCall&) {
  // When the device's Resume fails, playback starts again through MediaPlay.
  if (Mediaplayer* p = OpenPlayer(); p && !p->Device->Resume(p->DisplayWindow)) MediaPlay(*p);
}

void PauseB(BuiltinCall& call) {
  Mediaplayer* p = OpenPlayer();
  if (!p) return;
  // The mode is read once, so a playing player is only paused, a paused one is only resumed, and
  // any other mode does nothing.
  const int32_t mode = MediaModeOf(*p);
  if (mode == kMediaModePlaying) PauseOnlyB(call);
  if (mode == kMediaModePaused) ResumeB(call);
}

void RewindB(BuiltinCall&) {
  if (Mediaplayer* p = OpenPlayer()) p->Device->SeekToStart();
}

void StepB(BuiltinCall&) {
  Mediaplayer* p = OpenPlayer();
  // Stepping needs video. At the end with AutoRewind set, the player first seeks to the start so
  // stepping goes on from there.
  if (!p || !p->HasVideo) return;
  if (p->AutoRewind && MediaPositionOf(*p) == MediaLengthOf(*p)) p->Device->SeekToStart();
  p->Device->Step(p->Frames, false);
}

void BackB(BuiltinCall&) {
  // Steps the same Frames count, with the backward flag set.
  if (Mediaplayer* p = OpenPlayer(); p && p->HasVideo) p->Device->Step(p->Frames, true);
}

void NextTrackB(BuiltinCall&) {
  if (Mediaplayer* p = OpenPlayer()) MediaSkipTrack(*p, true);
}

void PreviousTrackB(BuiltinCall&) {
  if (Mediaplayer* p = OpenPlayer()) MediaSkipTrack(*p, false);
}

void StartRecordingB(BuiltinCall&) {
  Mediaplayer* p = FindMediaPlayer();
  if (!p) return;
  // Unlike the playback routines, it opens the device itself and records only if that opening
  // succeeded.
  if (!p->Opened) MediaOpen(*p);
  if (p->Opened) p->Device->Record(p->DisplayWindow);
}

void SaveRecordingB(BuiltinCall&) {
  // Saves only when the player has a file name.
  if (Mediaplayer* p = OpenPlayer(); p && !p->FileName.empty()) p->Device->Save(p->FileName);
}

void PositionB(BuiltinCall& call) {
  Mediaplayer* p = FindMediaPlayer();
  call.ReturnInt(p ? MediaPositionOf(*p) : 0);
}

void LengthB(BuiltinCall& call) {
  Mediaplayer* p = FindMediaPlayer();
  call.ReturnInt(p ? MediaLengthOf(*p) : 0);
}

void AtZeroB(BuiltinCall& call) {
  Mediaplayer* p = FindMediaPlayer();
  // No player reads as being at position zero.
  call.ReturnBool(!p || MediaPositionOf(*p) == 0);
}

void AtEndB(BuiltinCall& call) {
  Mediaplayer* p = FindMediaPlayer();
  // Without a player this reads false, unlike AtZeroB.
  call.ReturnBool(p && MediaPositionOf(*p) == MediaLengthOf(*p));
}

void PlayingB(BuiltinCall& call) {
  Mediaplayer* p = FindMediaPlayer();
  // True only after the player has played and the position lies strictly between the ends;
  // position 0 or the full length both give false.
  if (!p || !p->Played) return call.ReturnBool(false);
  const int32_t position = MediaPositionOf(*p);
  call.ReturnBool(position != 0 && position != MediaLengthOf(*p));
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

std::span<const FigureBuiltinBody> MediaBuiltinBodies() { return kBodies; }
