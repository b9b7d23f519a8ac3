/*
 * Plays a file through a GStreamer playbin and tells a window when play ends by posting
 * MM_MCINOTIFY. Open checks the file and prerolls it, paused at its start. PlaybinDevice then
 * turns play, stop, pause, seek and step calls into pipeline seeks and state changes. It keeps an
 * MCI mode in an atomic that the bus handler also writes from streaming threads. The notify window
 * is armed per play and cleared by the first post, whether that is the end, a stop or a pause.
 * Positions and lengths are in milliseconds.
 */
#include "platform/gstmedia.h"

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/files.h"
#include "platform/messages.h"

namespace {

// Open waits at most this long for the pause to settle; a slower preroll fails the open.
constexpr GstClockTime kPrerollWait = 5 * GST_SECOND;

bool InitGst() {
  // The static runs gst_init_check once; later calls return that first result.
  static const bool ok = gst_init_check(nullptr, nullptr, nullptr);
  return ok;
}

// Unknown or negative times read as 0; 1500 * GST_MSECOND gives 1500.
int32_t ToMs(gint64 t) { return t < 0 ? 0 : static_cast<int32_t>(t / GST_MSECOND); }

class PlaybinDevice final : public MediaDevice {
 public:
  // The device owns the playbin reference, and the bus handler holds this pointer until the
  // destructor clears it.
  PlaybinDevice(GstElement* playbin, LPARAM id) : playbin_(playbin), id_(id) {
    GstBus* bus = gst_element_get_bus(playbin_);
    // Streaming threads call this; PostMessage may be called from any thread.
    gst_bus_set_sync_handler(bus, &PlaybinDevice::OnBus, this, nullptr);
    gst_object_unref(bus);
  }
  ~PlaybinDevice() override {
    // The pipeline is stopped before the handler is cleared and the reference dropped, so no bus
    // message reaches a destroyed device.
    gst_element_set_state(playbin_, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(playbin_);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(playbin_);
  }

  bool Play(HWND callback, bool useFrom, int32_t from, bool useTo, int32_t to) override {
    // Without a start, play goes on from the current position; without an end, stop is -1 and the
    // seek leaves the end unset. A start of 2000 becomes 2,000,000,000 ns.
    const gint64 start = useFrom ? gint64{from} * GST_MSECOND : Now();
    const gint64 stop = useTo ? gint64{to} * GST_MSECOND : -1;
    notify_ = callback;
    if (!gst_element_seek(playbin_, 1.0, GST_FORMAT_TIME,
                          static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SEEK_TYPE_SET,
                          start, stop < 0 ? GST_SEEK_TYPE_NONE : GST_SEEK_TYPE_SET, stop)) {
      return false;
    }
    return SetState(GST_STATE_PLAYING, kPlaying);
  }
  // Stopping only pauses the pipeline, so it keeps its position and stays prerolled; stopping a
  // play posts aborted.
  bool Stop() override { return SetState(GST_STATE_PAUSED, kStopped); }
  bool Pause() override { return mode_ == kPlaying && SetState(GST_STATE_PAUSED, kPaused); }
  bool Resume(HWND callback) override {
    // Resume works only from a pause, and it arms the window it is given.
    if (mode_ != kPaused) return false;
    notify_ = callback;
    return SetState(GST_STATE_PLAYING, kPlaying);
  }
  bool SeekToStart() override { return Seek(0); }
  bool SeekToEnd() override {
    int32_t length = 0;
    // Fails when the duration is not yet known.
    return Length(length) && Seek(length);
  }
  bool Seek(int32_t position) override {
    // A seek first stops, so a seek during play posts aborted; it does not wait for the pipeline
    // to settle.
    Stop();
    return gst_element_seek_simple(playbin_, GST_FORMAT_TIME,
                                   static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                   gint64{position} * GST_MSECOND);
  }
  bool Step(int32_t frames, bool backward) override {
    if (!HasVideo()) return false;
    int32_t position = 0;
    Position(position);
    // A step needs video; stepping back is clamped at 0, so position 5 stepped back 10 gives 0.
    return Seek(backward ? std::max(0, position - frames) : position + frames);
  }
  bool Record(HWND) override { return false; }
  bool Save(std::string_view) override { return false; }

  bool Length(int32_t& out) override {
    gint64 t = 0;
    if (!gst_element_query_duration(playbin_, GST_FORMAT_TIME, &t)) return false;
    out = ToMs(t);
    return true;
  }
  bool Position(int32_t& out) override {
    // Always succeeds; a failed position query reads as 0.
    out = ToMs(Now());
    return true;
  }
  bool TrackCount(int32_t& out) override {
    out = 1;
    return true;
  }
  bool TrackPosition(int32_t, int32_t&) override { return false; }
  bool Mode(int32_t& out) override {
    out = mode_;
    return true;
  }
  bool TimeFormat(int32_t& out) override {
    out = MCI_FORMAT_MILLISECONDS;
    return true;
  }

  bool CanPlay() override { return true; }
  bool CanRecord() override { return false; }
  bool CanEject() override { return false; }
  bool HasVideo() override {
    gint videos = 0;
    g_object_get(playbin_, "n-video", &videos, nullptr);
    return videos > 0;
  }
  int32_t DeviceType() override { return HasVideo() ? MCI_DEVTYPE_DIGITAL_VIDEO : MCI_DEVTYPE_WAVEFORM_AUDIO; }

  bool SetWindow(HWND) override { return false; }
  bool PutDestination(const MediaRect&) override { return false; }
  bool WhereDestination(MediaRect&) override { return false; }

 private:
  // The modes are MCI values, so Mode reports them as they are.
  static constexpr int32_t kStopped = MCI_MODE_STOP, kPlaying = MCI_MODE_PLAY, kPaused = MCI_MODE_PAUSE;

  gint64 Now() {
    gint64 t = 0;
    return gst_element_query_position(playbin_, GST_FORMAT_TIME, &t) ? t : 0;
  }
  bool SetState(GstState state, int32_t mode) {
    // The mode changes before the pipeline does: a short file can reach its
    // end on the streaming thread before set_state returns, and that end
    // must not be overwritten with "playing".
    const int32_t before = mode_.exchange(mode);
    if (gst_element_set_state(playbin_, state) == GST_STATE_CHANGE_FAILURE) {
      // A failed change puts back the mode that was there before.
      mode_ = before;
      return false;
    }
    // Leaving play for any other mode posts aborted to the armed window.
    if (before == kPlaying && mode != kPlaying) Notify(MCI_NOTIFY_ABORTED);
    return true;
  }
  void Notify(WPARAM how) {
    // The exchange disarms the window, so each play posts at most once; the device's id goes in
    // lParam.
    if (const HWND h = notify_.exchange(0)) PostMessage(h, MM_MCINOTIFY, how, id_);
  }
  static GstBusSyncReply OnBus(GstBus*, GstMessage* m, gpointer self) {
    auto* d = static_cast<PlaybinDevice*>(self);
    // The end of the stream or of a segment stops the device and posts success.
    if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS || GST_MESSAGE_TYPE(m) == GST_MESSAGE_SEGMENT_DONE) {
      d->mode_ = kStopped;
      d->Notify(MCI_NOTIFY_SUCCESSFUL);
    }
    return GST_BUS_DROP;  // the bus releases the message
  }

  GstElement* playbin_;
  LPARAM id_;
  std::atomic<HWND> notify_{0};
  std::atomic<int32_t> mode_{kStopped};
};

}  // namespace

// The sink names are element factory names.
GstMediaEngine::GstMediaEngine(std::string audioSink, std::string videoSink)
    : audioSink_(std::move(audioSink)), videoSink_(std::move(videoSink)) {}

bool GstMediaEngine::Available() {
  if (!InitGst()) return false;
  GstElementFactory* f = gst_element_factory_find("playbin");
  if (f) gst_object_unref(f);
  return f != nullptr;
}

std::unique_ptr<MediaDevice> GstMediaEngine::Open(std::string_view fileName, HWND) {
  // Each opened device gets the next id, starting at 1.
  static std::atomic<LPARAM> lastId{0};
  if (fileName.empty() || !Available()) return nullptr;
  const std::string host = HostPath(fileName);
  // Null for an empty name, a missing library, a name with no host path, or a missing file.
  if (host.empty() || !FileExists(fileName)) return nullptr;
  // The name goes in as a URI built from the path, never parsed as a pipeline.
  gchar* uri = gst_filename_to_uri(host.c_str(), nullptr);
  if (!uri) return nullptr;
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  if (!playbin) {
    g_free(uri);
    return nullptr;
  }
  g_object_set(playbin, "uri", uri, nullptr);
  g_free(uri);
  for (auto [property, name] : {std::pair{"audio-sink", &audioSink_}, {"video-sink", &videoSink_}}) {
    // A sink that cannot be made is left to playbin's own choice.
    if (GstElement* sink = gst_element_factory_make(name->c_str(), nullptr)) g_object_set(playbin, property, sink, nullptr);
  }
  // The device is made before the preroll, so when the preroll fails its destructor tears the
  // playbin down.
  auto device = std::make_unique<PlaybinDevice>(playbin, ++lastId);
  // Opened means prerolled: paused at the start with the length known.
  if (gst_element_set_state(playbin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE ||
      gst_element_get_state(playbin, nullptr, nullptr, kPrerollWait) != GST_STATE_CHANGE_SUCCESS) {
    return nullptr;
  }
  return device;
}
