/*
 * Routes every open through one installed engine and supplies the simulated engine's devices. A
 * SimDevice keeps its position in milliseconds and advances it lazily: most commands and queries
 * first call Update, which measures clock time elapsed since Start and may end a play through
 * Finish, posting MM_MCINOTIFY. Commands that move the position first end any play, pause or
 * recording with an aborted notice. Positions given and returned pass through ToMs and FromMs,
 * which convert to TMSF only when the media has tracks. Save records the current length in the
 * owning engine's saved map.
 */
#include "platform/media/mediadevice.h"

#include <algorithm>

#include "platform/system/clock.h"
#include "platform/events/messages.h"

namespace {

// Not owned; SetMediaEngine only stores the pointer.
MediaEngine* engine = nullptr;

// Milliseconds of the program's monotonic clock; the division drops the sub-millisecond part.
int64_t NowMs() { return static_cast<int64_t>(CurrentClock().MonotonicNanos() / 1000000); }

// A device of SimMediaEngine. Positions are kept in milliseconds and shown
// in TMSF (75 frames a second) when the media has tracks.
class SimDevice final : public MediaDevice {
 public:
  SimDevice(SimMediaEngine& owner, const SimMedia& media, HWND callback, LPARAM id)
      : owner_(owner), media_(media), callback_(callback), id_(id) {
    // For a CD the length is the sum of equal tracks and replaces lengthMs, e.g. 3 tracks of 60000
    // ms give 180000.
    if (media_.tracks > 0) media_.lengthMs = media_.tracks * media_.trackMs;
  }
  // A device destroyed while running or paused still tells its callback that the run was aborted.
  ~SimDevice() override { Finish(MCI_NOTIFY_ABORTED); }

  bool Play(HWND callback, bool useFrom, int32_t from, bool useTo, int32_t to) override {
    // Catching up first lets a play that already reached its end finish as successful, so the
    // Finish below then posts nothing for it.
    Update();
    Finish(MCI_NOTIFY_ABORTED);
    // Without useFrom the play goes on from the current position; both ends are clamped to
    // 0..length.
    if (useFrom) posMs_ = std::clamp(ToMs(from), 0, media_.lengthMs);
    endMs_ = useTo ? std::clamp(ToMs(to), 0, media_.lengthMs) : media_.lengthMs;
    Start(MCI_MODE_PLAY, callback);
    // A play whose start is at or past its end, e.g. from 5000 to 3000, ends here at once with a
    // successful notice at position 3000.
    Update();
    return true;
  }
  bool Stop() override {
    Update();
    Finish(MCI_NOTIFY_ABORTED);
    return true;
  }
  bool Pause() override {
    Update();
    // Pausing a paused device succeeds; pausing a stopped one fails.
    if (mode_ != MCI_MODE_PLAY && mode_ != MCI_MODE_RECORD) return mode_ == MCI_MODE_PAUSE;
    // Remembered so that Resume restarts the same kind of run, play or record.
    pausedFrom_ = mode_;
    mode_ = MCI_MODE_PAUSE;
    return true;
  }
  bool Resume(HWND callback) override {
    Update();
    if (mode_ != MCI_MODE_PAUSE) return false;
    // The clock restarts from the paused position, so paused time is not counted; endMs_ is kept
    // from the last Play.
    Start(pausedFrom_, callback);
    return true;
  }
  bool SeekToStart() override { return Seek(0, false); }
  bool SeekToEnd() override { return Seek(media_.lengthMs, false); }
  // Only an explicit position is checked against 0..length; with tracks it is first converted,
  // e.g. track 2 at 0:00 on 60000 ms tracks is 60000.
  bool Seek(int32_t position) override { return Seek(ToMs(position), true); }
  bool Step(int32_t frames, bool backward) override {
    if (!media_.video) return false;
    Update();
    Finish(MCI_NOTIFY_ABORTED);
    // One frame moves the position by one millisecond, clamped to the media.
    posMs_ = std::clamp(posMs_ + (backward ? -frames : frames), 0, media_.lengthMs);
    return true;
  }
  bool Record(HWND callback) override {
    if (!CanRecord()) return false;
    Update();
    Finish(MCI_NOTIFY_ABORTED);
    Start(MCI_MODE_RECORD, callback);
    return true;
  }
  bool Save(std::string_view fileName) override {
    if (!CanRecord() || fileName.empty()) return false;
    Update();
    // A second save under the same name overwrites the recorded length.
    owner_.saved[std::string(fileName)] = media_.lengthMs;
    return true;
  }

  bool Length(int32_t& out) override {
    Update();
    out = FromMs(media_.lengthMs);
    return true;
  }
  bool Position(int32_t& out) override {
    Update();
    out = FromMs(posMs_);
    return true;
  }
  bool TrackCount(int32_t& out) override {
    // Media without tracks still reports one track.
    out = std::max(1, media_.tracks);
    return true;
  }
  bool TrackPosition(int32_t track, int32_t& out) override {
    if (media_.tracks == 0 || track < 1 || track > media_.tracks) return false;
    // The track number alone is, as a TMSF value, that track at 0:00 and frame 0.
    out = track;
    return true;
  }
  bool Mode(int32_t& out) override {
    Update();
    out = mode_;
    return true;
  }
  bool TimeFormat(int32_t& out) override {
    out = media_.tracks > 0 ? MCI_FORMAT_TMSF : MCI_FORMAT_MILLISECONDS;
    return true;
  }

  bool CanPlay() override { return true; }
  // Only plain audio without tracks can record, so a recording never needs TMSF conversion.
  bool CanRecord() override { return !media_.video && media_.tracks == 0; }
  bool CanEject() override { return media_.tracks > 0; }
  bool HasVideo() override { return media_.video; }
  int32_t DeviceType() override {
    return media_.video ? MCI_DEVTYPE_DIGITAL_VIDEO
                        : media_.tracks > 0 ? MCI_DEVTYPE_CD_AUDIO : MCI_DEVTYPE_WAVEFORM_AUDIO;
  }

  bool SetWindow(HWND window) override {
    window_ = window;
    // The window is stored for any media, but only video reports success.
    return media_.video;
  }
  bool PutDestination(const MediaRect& r) override {
    destination_ = r;
    return media_.video;
  }
  bool WhereDestination(MediaRect& r) override {
    if (!media_.video) return false;
    // A zero width means no destination was put, so the natural video size at 0,0 is given.
    r = destination_.width ? destination_ : MediaRect{0, 0, media_.videoWidth, media_.videoHeight};
    return true;
  }

 private:
  bool Seek(int32_t ms, bool bounded) {
    // Rejects rather than clamps; SeekToStart and SeekToEnd pass unbounded.
    if (bounded && (ms < 0 || ms > media_.lengthMs)) return false;
    Update();
    Finish(MCI_NOTIFY_ABORTED);
    posMs_ = ms;
    return true;
  }
  // Marks when and from where the run began; Update measures from these.
  void Start(int32_t mode, HWND callback) {
    mode_ = mode;
    notify_ = callback;
    startMs_ = NowMs();
    startPos_ = posMs_;
  }
  // Moves a playing or recording device on to the clock's time.
  void Update() {
    if (mode_ == MCI_MODE_PLAY) {
      // Play stops at endMs_, e.g. started at 2000 ms with 500 ms elapsed gives 2500 unless endMs_
      // is lower.
      posMs_ = static_cast<int32_t>(std::min<int64_t>(startPos_ + NowMs() - startMs_, endMs_));
      if (posMs_ >= endMs_) Finish(MCI_NOTIFY_SUCCESSFUL);
    } else if (mode_ == MCI_MODE_RECORD) {
      // Recording has no end; the length grows with the position and never shrinks when a
      // recording restarts from an earlier point.
      posMs_ = static_cast<int32_t>(startPos_ + NowMs() - startMs_);
      media_.lengthMs = std::max(media_.lengthMs, posMs_);
    }
  }
  // Ends a play or a recording; the callback hears how.
  void Finish(WPARAM how) {
    // Only a running or paused device notifies, so repeated Finish calls post at most once per
    // run.
    if (mode_ == MCI_MODE_PLAY || mode_ == MCI_MODE_RECORD || mode_ == MCI_MODE_PAUSE) {
      mode_ = MCI_MODE_STOP;
      if (notify_) PostMessage(notify_, MM_MCINOTIFY, how, id_);
      notify_ = 0;
    }
  }
  int32_t FromMs(int32_t ms) const {
    if (media_.tracks == 0) return ms;
    // The last track takes any time past its share, e.g. 130000 ms on 60000 ms tracks gives track
    // 3 with 10000 ms in, that is 0 minutes, 10 seconds, 0 frames.
    const int32_t track = std::min(media_.tracks, ms / media_.trackMs + 1);
    const int32_t in = ms - (track - 1) * media_.trackMs;
    return track | (in / 60000) << 8 | (in / 1000 % 60) << 16 | (in % 1000 * 75 / 1000) << 24;
  }
  int32_t ToMs(int32_t p) const {
    if (media_.tracks == 0) return p;
    // The frames are the top byte at 75 a second, e.g. 500 ms becomes frame 37 and comes back as
    // 493 ms.
    return (MciTmsfTrack(p) - 1) * media_.trackMs + MciTmsfMinute(p) * 60000 + MciTmsfSecond(p) * 1000 +
           ((p >> 24) & 0xFF) * 1000 / 75;
  }

  SimMediaEngine& owner_;
  SimMedia media_;
  HWND callback_;
  LPARAM id_;
  HWND window_ = 0;
  // The window owed a notice for the current run; 0 when none is owed.
  HWND notify_ = 0;
  MediaRect destination_;
  int32_t mode_ = MCI_MODE_STOP;
  int32_t pausedFrom_ = MCI_MODE_PLAY;
  int32_t posMs_ = 0;
  // Where the current play stops; set only by Play.
  int32_t endMs_ = 0;
  int64_t startMs_ = 0;
  int32_t startPos_ = 0;
};

}  // namespace

void SetMediaEngine(MediaEngine* e) { engine = e; }

std::unique_ptr<MediaDevice> OpenMediaDevice(std::string_view fileName, HWND callback) {
  return engine ? engine->Open(fileName, callback) : nullptr;
}

std::unique_ptr<MediaDevice> SimMediaEngine::Open(std::string_view fileName, HWND callback) {
  // Ids are shared by all SimMediaEngine instances and only grow; they go out as the notice's
  // LPARAM.
  static LPARAM nextId = 1;
  // An empty name gets media of zero length, no video and no tracks, so it can record.
  if (fileName.empty()) return std::make_unique<SimDevice>(*this, SimMedia{0}, callback, nextId++);
  auto it = media_.find(std::string(fileName));
  if (it == media_.end()) return nullptr;
  // The device copies the media entry, so a later Add does not change an open device.
  return std::make_unique<SimDevice>(*this, it->second, callback, nextId++);
}
