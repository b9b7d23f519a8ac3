#include "platform/media/gstmedia.h"

#include <gst/gst.h>
#include <gst/video/video.h>
#include <gst/video/videooverlay.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/controls/controls.h"
#include "platform/system/files.h"
#include "platform/system/settingnotice.h"
#include "platform/events/messages.h"
#include "platform/display/x11backend.h"

namespace {

constexpr GstClockTime kPrerollWait = 5 * GST_SECOND;

bool InitGst() {
  static const bool ok = gst_init_check(nullptr, nullptr, nullptr);
  return ok;
}

int32_t ToMs(gint64 t) { return t < 0 ? 0 : static_cast<int32_t>(t / GST_MSECOND); }

// Where a video device draws on the display: a child window of the figure's
// top-level window, which our own painting leaves alone. None without a
// display.
class VideoSurface {
 public:
  explicit VideoSurface(HWND window) { Attach(window); }
  ~VideoSurface() { Detach(); }
  VideoSurface(const VideoSurface&) = delete;
  VideoSurface& operator=(const VideoSurface&) = delete;

  unsigned long Id() const { return id_; }
  HWND Window() const { return window_; }
  void Attach(HWND window) {
    Detach();
    window_ = window;
    if (X11Backend* b = kov::DisplayBackend(); b && window) id_ = b->CreateVideoSurface(kov::TopLevelWindow(window));
  }
  // r is in the client coordinates of the window.
  void Place(const MediaRect& r) {
    X11Backend* b = kov::DisplayBackend();
    TWinControl* c = FindControl(window_);
    TWinControl* top = FindControl(kov::TopLevelWindow(window_));
    if (!b || !id_ || !c || !top) return;
    const TPoint at = c->ClientToScreen(TPoint{r.left, r.top});
    const TPoint origin = top->ClientOrigin();
    const int x = at.x - origin.x, y = at.y - origin.y;
    b->PlaceVideoSurface(id_, TRect{x, y, x + r.width, y + r.height});
  }

 private:
  void Detach() {
    if (X11Backend* b = kov::DisplayBackend(); b && id_) b->DestroyVideoSurface(id_.exchange(0));
  }
  HWND window_ = 0;
  std::atomic<unsigned long> id_{0};  // read by the sink's streaming thread
};

// A recording: the audio source into a WAV file of our own until it is
// finished, then copied where it is saved.
class Recorder {
 public:
  explicit Recorder(const std::string& source) : source_(source) {}
  ~Recorder() {
    Finish();
    if (!file_.empty()) unlink(file_.c_str());
  }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  bool Active() const { return pipeline_ != nullptr; }
  bool Start() {
    Finish();
    if (file_.empty() && !MakeFile()) return false;
    GError* error = nullptr;
    // The source is the program's setting, never a name from a script.
    GstElement* pipeline =
        gst_parse_launch((source_ + " ! audioconvert name=convert ! audioresample ! wavenc ! filesink name=out").c_str(), &error);
    if (error) g_error_free(error);
    if (!pipeline) return false;
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    if (out) {
      g_object_set(out, "location", file_.c_str(), nullptr);
      gst_object_unref(out);
    }
    if (!out || gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      gst_element_set_state(pipeline, GST_STATE_NULL);
      gst_object_unref(pipeline);
      return false;
    }
    pipeline_ = pipeline;
    return true;
  }
  // True when the source ran dry by itself.
  bool Ended() {
    if (!pipeline_) return false;
    GstBus* bus = gst_element_get_bus(pipeline_);
    GstMessage* m = gst_bus_pop_filtered(bus, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    gst_object_unref(bus);
    if (!m) return false;
    gst_message_unref(m);
    Close();
    return true;
  }
  int32_t Ms() {
    gint64 t = 0;
    if (pipeline_ && gst_element_query_position(pipeline_, GST_FORMAT_TIME, &t)) last_ = ToMs(t);
    return last_;
  }
  // Ends the recording; the file is complete once the end has passed the writer.
  void Finish() {
    if (!pipeline_) return;
    Ms();
    // The end goes in behind the source: a live source asked to end itself
    // can stall for good.
    if (GstElement* convert = gst_bin_get_by_name(GST_BIN(pipeline_), "convert")) {
      if (GstPad* pad = gst_element_get_static_pad(convert, "sink")) {
        gst_pad_send_event(pad, gst_event_new_eos());
        gst_object_unref(pad);
      }
      gst_object_unref(convert);
    }
    GstBus* bus = gst_element_get_bus(pipeline_);
    GstMessage* m = gst_bus_timed_pop_filtered(bus, kFinishWait,
                                               static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (m) gst_message_unref(m);
    gst_object_unref(bus);
    Close();
  }
  bool Recorded() const { return recorded_; }
  bool CopyTo(const std::string& host) {
    Finish();
    return recorded_ && CopyHostFile(file_, host, false);
  }

 private:
  static constexpr GstClockTime kFinishWait = 5 * GST_SECOND;
  bool MakeFile() {
    std::error_code ec;
    std::string name = (std::filesystem::temp_directory_path(ec) / "kov-recording-XXXXXX").string();
    const int fd = mkstemp(name.data());
    if (fd < 0) return false;
    close(fd);
    file_ = name;
    return true;
  }
  void Close() {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
    pipeline_ = nullptr;
    recorded_ = true;
  }

  std::string source_;
  std::string file_;
  GstElement* pipeline_ = nullptr;
  bool recorded_ = false;
  int32_t last_ = 0;
};

// The filter that sets the size of the pictures reaching the video sink.
constexpr const char* kSizeFilter = "kov-video-size";
// playbin's "native-video" flag: the video goes to the sink as decoded; our
// sink converts and scales it itself.
constexpr guint kPlayFlagNativeVideo = 0x40;

// The video sink behind a converter and a scaler: an X image sink (a display
// without XVideo) draws frames at the size they come in, so the pipeline
// makes them the size of their place. Null when an element is missing.
GstElement* ScaledVideoSink(const std::string& name) {
  GstElement* parts[] = {gst_element_factory_make("videoconvert", nullptr),
                         gst_element_factory_make("videoscale", nullptr),
                         gst_element_factory_make("capsfilter", kSizeFilter),
                         gst_element_factory_make(name.c_str(), nullptr)};
  GstElement* bin = gst_bin_new(nullptr);
  bool made = true;
  for (GstElement* e : parts) {
    if (e) gst_bin_add(GST_BIN(bin), e);
    made = made && e;
  }
  GstPad* in = parts[0] ? gst_element_get_static_pad(parts[0], "sink") : nullptr;
  made = made && gst_element_link_many(parts[0], parts[1], parts[2], parts[3], nullptr) &&
         gst_element_add_pad(bin, gst_ghost_pad_new("sink", in));
  if (in) gst_object_unref(in);
  if (!made) {
    gst_object_unref(gst_object_ref_sink(bin));
    return nullptr;
  }
  g_object_set(parts[1], "add-borders", FALSE, nullptr);  // stretched, not fitted
  return bin;
}

// Why an element made from the sound setting is no sound output, "" when it
// is one: it must take sound in and give nothing out. An element that passes
// the sound on (identity) or makes its own (videotestsrc) would leave the
// media silent with no length.
std::string NotASoundOutput(GstElement* e) {
  GstPad* in = gst_element_get_static_pad(e, "sink");
  if (!in) return "it is no sound output: it takes no input";
  GstCaps* takes = gst_pad_query_caps(in, nullptr);
  GstCaps* sound = gst_caps_from_string("audio/x-raw");
  const bool takesSound = takes && gst_caps_can_intersect(takes, sound);
  if (takes) gst_caps_unref(takes);
  gst_caps_unref(sound);
  gst_object_unref(in);
  if (!takesSound) return "it is no sound output: it takes no sound";
  if (GstPad* out = gst_element_get_static_pad(e, "src")) {
    gst_object_unref(out);
    return "it is no sound output: it gives an output of its own";
  }
  return {};
}

// A playbin for the file at a host path, with the sinks of the settings.
// The name goes in as a URI built from the path, never parsed as a pipeline.
GstElement* MakePlaybin(const std::string& host, const GstMediaSettings& settings) {
  gchar* uri = gst_filename_to_uri(host.c_str(), nullptr);
  if (!uri) return nullptr;
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  if (playbin) g_object_set(playbin, "uri", uri, nullptr);
  g_free(uri);
  if (!playbin) return nullptr;
  // The sound output is a description of the program's own settings
  // ("fakesink sync=true"), never a text from a script.
  GError* error = nullptr;
  GstElement* sound = gst_parse_bin_from_description(settings.audioSink.c_str(), TRUE, &error);
  const std::string why = error ? error->message : sound ? NotASoundOutput(sound) : "it cannot be made";
  if (!why.empty()) {
    if (!settings.audioSinkSetting.empty())
      SettingNotUsed(settings.audioSinkSetting.c_str(), settings.audioSink, why, "autoaudiosink");
    if (error) g_error_free(error);
    if (sound) gst_object_unref(gst_object_ref_sink(sound));
    sound = gst_element_factory_make("autoaudiosink", nullptr);
  }
  if (sound) g_object_set(playbin, "audio-sink", sound, nullptr);
  if (GstElement* sink = ScaledVideoSink(settings.videoSink)) {
    // Without it playbin's own scaler would fit the picture with borders.
    guint flags = 0;
    g_object_get(playbin, "flags", &flags, nullptr);
    g_object_set(playbin, "flags", flags | kPlayFlagNativeVideo, "video-sink", sink, nullptr);
  } else if (GstElement* plain = gst_element_factory_make(settings.videoSink.c_str(), nullptr)) {
    g_object_set(playbin, "video-sink", plain, nullptr);
  }
  return playbin;
}

// A playbin for an opened file (none for a new recording), and the
// recording that can replace its content.
class PlaybinDevice final : public MediaDevice {
 public:
  PlaybinDevice(GstElement* playbin, LPARAM id, HWND window, const GstMediaSettings& settings)
      : id_(id), settings_(settings), surface_(window), recorder_(settings.audioSource) {
    Attach(playbin);
  }
  ~PlaybinDevice() override { Detach(); }

  // Opened means prerolled: paused at the start with the length known.
  bool Preroll() {
    return gst_element_set_state(playbin_, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE &&
           gst_element_get_state(playbin_, nullptr, nullptr, kPrerollWait) == GST_STATE_CHANGE_SUCCESS;
  }

  bool Play(HWND callback, bool useFrom, int32_t from, bool useTo, int32_t to) override {
    if (!playbin_ || recorder_.Active()) return false;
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
  bool Stop() override {
    if (recorder_.Active()) {
      recorder_.Finish();
      mode_ = kStopped;
      Notify(MCI_NOTIFY_ABORTED);
      return true;
    }
    return playbin_ && SetState(GST_STATE_PAUSED, kStopped);
  }
  bool Pause() override { return mode_ == kPlaying && SetState(GST_STATE_PAUSED, kPaused); }
  bool Resume(HWND callback) override {
    if (mode_ != kPaused) return false;
    notify_ = callback;
    return SetState(GST_STATE_PLAYING, kPlaying);
  }
  bool SeekToStart() override { return Seek(0); }
  bool SeekToEnd() override {
    int32_t length = 0;
    return Length(length) && Seek(length);
  }
  // Waits, as a waiting seek does, until the pipeline stands at the new
  // position: a position read right after the call is the one set.
  bool Seek(int32_t position) override {
    Stop();
    if (!playbin_ || !gst_element_seek_simple(playbin_, GST_FORMAT_TIME,
                                              static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                              gint64{position} * GST_MSECOND))
      return false;
    return gst_element_get_state(playbin_, nullptr, nullptr, kPrerollWait) != GST_STATE_CHANGE_FAILURE;
  }
  bool Step(int32_t frames, bool backward) override {
    if (!HasVideo()) return false;
    int32_t position = 0;
    Position(position);
    return Seek(backward ? std::max(0, position - frames) : position + frames);
  }
  bool Record(HWND callback) override {
    if (!CanRecord()) return false;
    if (playbin_) Stop();
    if (!recorder_.Start()) return false;
    notify_ = callback;
    mode_ = kRecording;
    return true;
  }
  // The recording becomes the device's content, as the saved file.
  bool Save(std::string_view fileName) override {
    const std::string host = HostPath(fileName);
    if (mode_ == kRecording) mode_ = kStopped;
    if (host.empty() || !recorder_.CopyTo(host)) return false;
    GstElement* playbin = MakePlaybin(host, settings_);
    if (!playbin) return true;  // saved; the device keeps what it had
    Detach();
    Attach(playbin);
    return Preroll();
  }

  bool Length(int32_t& out) override {
    if (Recording()) return Position(out);
    gint64 t = 0;
    if (!playbin_ || !gst_element_query_duration(playbin_, GST_FORMAT_TIME, &t)) return false;
    out = ToMs(t);
    return true;
  }
  bool Position(int32_t& out) override {
    out = Recording() ? recorder_.Ms() : ToMs(Now());
    return true;
  }
  bool TrackCount(int32_t& out) override {
    out = 1;
    return true;
  }
  bool TrackPosition(int32_t, int32_t&) override { return false; }
  bool Mode(int32_t& out) override {
    Recording();
    out = mode_;
    return true;
  }
  bool TimeFormat(int32_t& out) override {
    out = MCI_FORMAT_MILLISECONDS;
    return true;
  }

  bool CanPlay() override { return playbin_ != nullptr; }
  bool CanRecord() override { return !HasVideo(); }
  bool CanEject() override { return false; }
  bool HasVideo() override {
    gint videos = 0;
    if (playbin_) g_object_get(playbin_, "n-video", &videos, nullptr);
    return videos > 0;
  }
  int32_t DeviceType() override { return HasVideo() ? MCI_DEVTYPE_DIGITAL_VIDEO : MCI_DEVTYPE_WAVEFORM_AUDIO; }

  bool SetWindow(HWND window) override {
    if (!HasVideo()) return false;
    if (window != surface_.Window()) {
      surface_.Attach(window);
      surface_.Place(destination_);
      if (GstElement* sink = overlay_.load()) {
        gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(sink), surface_.Id());
      }
      Expose();
    }
    return true;
  }
  bool PutDestination(const MediaRect& r) override {
    if (!HasVideo()) return false;
    destination_ = r;
    surface_.Place(r);
    ScaleTo(r);
    Expose();
    return true;
  }
  // Before any put: the video's own size at the origin.
  bool WhereDestination(MediaRect& r) override {
    if (!HasVideo()) return false;
    if (destination_.width != 0) {
      r = destination_;
      return true;
    }
    GstPad* pad = nullptr;
    g_signal_emit_by_name(playbin_, "get-video-pad", 0, &pad);
    if (!pad) return false;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    gst_object_unref(pad);
    GstVideoInfo info;
    const bool known = caps && gst_video_info_from_caps(&info, caps);
    if (caps) gst_caps_unref(caps);
    if (!known) return false;
    r = MediaRect{0, 0, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info)};
    return true;
  }

 private:
  static constexpr int32_t kStopped = MCI_MODE_STOP, kPlaying = MCI_MODE_PLAY, kPaused = MCI_MODE_PAUSE,
                           kRecording = MCI_MODE_RECORD;

  void Attach(GstElement* playbin) {
    playbin_ = playbin;
    if (!playbin_) return;
    GstBus* bus = gst_element_get_bus(playbin_);
    // Streaming threads call this; PostMessage may be called from any thread.
    gst_bus_set_sync_handler(bus, &PlaybinDevice::OnBus, this, nullptr);
    gst_object_unref(bus);
  }
  void Detach() {
    if (!playbin_) return;
    gst_element_set_state(playbin_, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(playbin_);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    if (GstElement* sink = overlay_.exchange(nullptr)) gst_object_unref(sink);
    gst_object_unref(playbin_);
    playbin_ = nullptr;
  }
  // Frames reach the sink at the size of the destination.
  void ScaleTo(const MediaRect& r) {
    if (!playbin_ || r.width <= 0 || r.height <= 0) return;
    GstElement* sink = nullptr;
    g_object_get(playbin_, "video-sink", &sink, nullptr);
    GstElement* size = sink && GST_IS_BIN(sink) ? gst_bin_get_by_name(GST_BIN(sink), kSizeFilter) : nullptr;
    if (sink) gst_object_unref(sink);
    if (!size) return;
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, r.width, "height", G_TYPE_INT, r.height,
                                        nullptr);
    GstCaps* old = nullptr;
    g_object_get(size, "caps", &old, nullptr);
    const bool same = old && gst_caps_is_equal(old, caps);
    if (old) gst_caps_unref(old);
    if (!same) {
      g_object_set(size, "caps", caps, nullptr);
      // A still picture comes again at the new size; a playing video's next frame does.
      gint64 at = 0;
      if (mode_ != kPlaying && mode_ != kRecording && gst_element_query_position(playbin_, GST_FORMAT_TIME, &at))
        gst_element_seek_simple(playbin_, GST_FORMAT_TIME,
                                static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), at);
    }
    gst_caps_unref(caps);
    gst_object_unref(size);
  }
  // The sink draws its last picture again: a moved or new surface shows
  // nothing until the next frame, and a paused or ended video has none.
  void Expose() {
    if (GstElement* sink = overlay_.load()) gst_video_overlay_expose(GST_VIDEO_OVERLAY(sink));
  }
  // A recording whose source ran dry ends as a play does.
  bool Recording() {
    if (mode_ != kRecording) return false;
    if (!recorder_.Ended()) return true;
    mode_ = kStopped;
    Notify(MCI_NOTIFY_SUCCESSFUL);
    return false;
  }
  gint64 Now() {
    gint64 t = 0;
    return playbin_ && gst_element_query_position(playbin_, GST_FORMAT_TIME, &t) ? t : 0;
  }
  bool SetState(GstState state, int32_t mode) {
    // The mode changes before the pipeline does: a short file can reach its
    // end on the streaming thread before set_state returns, and that end
    // must not be overwritten with "playing".
    const int32_t before = mode_.exchange(mode);
    if (gst_element_set_state(playbin_, state) == GST_STATE_CHANGE_FAILURE) {
      mode_ = before;
      return false;
    }
    if (before == kPlaying && mode != kPlaying) Notify(MCI_NOTIFY_ABORTED);
    return true;
  }
  void Notify(WPARAM how) {
    if (const HWND h = notify_.exchange(0)) PostMessage(h, MM_MCINOTIFY, how, id_);
  }
  static GstBusSyncReply OnBus(GstBus*, GstMessage* m, gpointer self) {
    auto* d = static_cast<PlaybinDevice*>(self);
    if (gst_is_video_overlay_prepare_window_handle_message(m)) {
      // The sink asks where to draw: into the figure's surface, not a window of its own.
      GstElement* sink = GST_ELEMENT(gst_object_ref(GST_MESSAGE_SRC(m)));
      if (GstElement* old = d->overlay_.exchange(sink)) gst_object_unref(old);
      if (const unsigned long id = d->surface_.Id()) gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(sink), id);
    } else if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS || GST_MESSAGE_TYPE(m) == GST_MESSAGE_SEGMENT_DONE) {
      d->mode_ = kStopped;
      d->Notify(MCI_NOTIFY_SUCCESSFUL);
    }
    return GST_BUS_DROP;  // the bus releases the message
  }

  GstElement* playbin_ = nullptr;
  LPARAM id_;
  GstMediaSettings settings_;
  VideoSurface surface_;
  Recorder recorder_;
  MediaRect destination_;
  std::atomic<GstElement*> overlay_{nullptr};
  std::atomic<HWND> notify_{0};
  std::atomic<int32_t> mode_{kStopped};
};

}  // namespace

GstMediaEngine::GstMediaEngine(GstMediaSettings settings) : settings_(std::move(settings)) {}

bool GstMediaEngine::Available() {
  if (!InitGst()) return false;
  GstElementFactory* f = gst_element_factory_find("playbin");
  if (f) gst_object_unref(f);
  return f != nullptr;
}

std::unique_ptr<MediaDevice> GstMediaEngine::Open(std::string_view fileName, HWND window) {
  static std::atomic<LPARAM> lastId{0};
  if (!Available()) return nullptr;
  GstElement* playbin = nullptr;
  if (!fileName.empty()) {
    const std::string host = HostPath(fileName);
    // GStreamer opens the file itself: a pipe there would hold its start for
    // ever, so the name goes through the files' door first.
    if (host.empty() || !IsRegularHostFile(host, kNoSizeBound)) return nullptr;
    if (!(playbin = MakePlaybin(host, settings_))) return nullptr;
  }
  auto device = std::make_unique<PlaybinDevice>(playbin, ++lastId, window, settings_);
  if (playbin && !device->Preroll()) return nullptr;
  return device;
}
