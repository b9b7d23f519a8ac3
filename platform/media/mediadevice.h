// Media devices in the manner of the Media Control Interface: a device is
// opened for a file (the engine picks its kind from the file), then driven by
// transport commands and status queries. Play and record end by posting
// MM_MCINOTIFY to the window named as callback. The engine is installed by
// the program; without one every open fails. SimMediaEngine below is a
// deterministic engine on the program's clock.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/system/handles.h"
#include "platform/system/wintypes.h"

inline constexpr UINT MM_MCINOTIFY = 0x3B9;
inline constexpr WPARAM MCI_NOTIFY_SUCCESSFUL = 1;
inline constexpr WPARAM MCI_NOTIFY_ABORTED = 4;

// Modes as the status query gives them.
inline constexpr int32_t MCI_MODE_NOT_READY = 524;
inline constexpr int32_t MCI_MODE_STOP = 525;
inline constexpr int32_t MCI_MODE_PLAY = 526;
inline constexpr int32_t MCI_MODE_RECORD = 527;
inline constexpr int32_t MCI_MODE_SEEK = 528;
inline constexpr int32_t MCI_MODE_PAUSE = 529;
inline constexpr int32_t MCI_MODE_OPEN = 530;

inline constexpr int32_t MCI_FORMAT_MILLISECONDS = 0;
inline constexpr int32_t MCI_FORMAT_TMSF = 10;

// Device types of the capability query.
inline constexpr int32_t MCI_DEVTYPE_VCR = 513;
inline constexpr int32_t MCI_DEVTYPE_CD_AUDIO = 516;
inline constexpr int32_t MCI_DEVTYPE_OVERLAY = 515;
inline constexpr int32_t MCI_DEVTYPE_ANIMATION = 519;
inline constexpr int32_t MCI_DEVTYPE_DIGITAL_VIDEO = 520;
inline constexpr int32_t MCI_DEVTYPE_WAVEFORM_AUDIO = 522;

// TMSF positions: track, minutes, seconds and frames from the lowest byte.
inline int32_t MciTmsfTrack(int32_t p) { return p & 0xFF; }
inline int32_t MciTmsfMinute(int32_t p) { return (p >> 8) & 0xFF; }
inline int32_t MciTmsfSecond(int32_t p) { return (p >> 16) & 0xFF; }

struct MediaRect {
  int32_t left = 0, top = 0, width = 0, height = 0;
};

// Every command answers true when the device carried it out.
class MediaDevice {
 public:
  virtual ~MediaDevice() = default;
  virtual bool Play(HWND callback, bool useFrom, int32_t from, bool useTo, int32_t to) = 0;
  virtual bool Stop() = 0;
  virtual bool Pause() = 0;
  virtual bool Resume(HWND callback) = 0;
  virtual bool SeekToStart() = 0;
  virtual bool SeekToEnd() = 0;
  virtual bool Seek(int32_t position) = 0;
  virtual bool Step(int32_t frames, bool backward) = 0;
  virtual bool Record(HWND callback) = 0;
  virtual bool Save(std::string_view fileName) = 0;

  // Status items, in the device's time format.
  virtual bool Length(int32_t& out) = 0;
  virtual bool Position(int32_t& out) = 0;
  virtual bool TrackCount(int32_t& out) = 0;
  virtual bool TrackPosition(int32_t track, int32_t& out) = 0;
  virtual bool Mode(int32_t& out) = 0;
  virtual bool TimeFormat(int32_t& out) = 0;

  // Capabilities.
  virtual bool CanPlay() = 0;
  virtual bool CanRecord() = 0;
  virtual bool CanEject() = 0;
  virtual bool HasVideo() = 0;
  virtual int32_t DeviceType() = 0;

  // Video: the window it is shown in and the destination rectangle there.
  virtual bool SetWindow(HWND window) = 0;
  virtual bool PutDestination(const MediaRect& r) = 0;
  virtual bool WhereDestination(MediaRect& r) = 0;
};

class MediaEngine {
 public:
  virtual ~MediaEngine() = default;
  // nullptr when the file cannot be opened. An empty name opens a new
  // recording.
  virtual std::unique_ptr<MediaDevice> Open(std::string_view fileName, HWND callback) = 0;
};

// The engine open goes through; nullptr (the default) fails every open.
// The caller keeps the engine alive while it is installed.
void SetMediaEngine(MediaEngine* engine);
std::unique_ptr<MediaDevice> OpenMediaDevice(std::string_view fileName, HWND callback);

// Media of a simulated engine: times in milliseconds (or TMSF with tracks),
// positions moving with the program's clock while playing.
struct SimMedia {
  int32_t lengthMs = 10000;
  bool video = false;
  int32_t videoWidth = 0, videoHeight = 0;  // natural size; 0 for none
  int32_t tracks = 0;                       // > 0: a CD in TMSF format
  int32_t trackMs = 0;                      // length of each track
};

class SimMediaEngine final : public MediaEngine {
 public:
  // Files not added fail to open.
  void Add(const std::string& fileName, const SimMedia& media) { media_[fileName] = media; }
  std::unique_ptr<MediaDevice> Open(std::string_view fileName, HWND callback) override;
  // Files saved by recording devices, with their recorded length.
  std::map<std::string, int32_t> saved;

 private:
  std::map<std::string, SimMedia> media_;
};
