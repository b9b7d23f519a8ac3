// Video on a real display: a red clip played through the X image sink must
// show inside the given rectangle of a panel on our window, in a child window
// of that window, and the sink must make no window of its own; put into a
// rectangle larger than itself (stretched), it must fill it, though Xvfb has
// no XVideo to scale it. Run under xvfb-run; exit 0 when it does, 1 when not,
// 2 without a display, 77 without the GStreamer elements it needs.
#include <gst/gst.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/system/files.h"
#include "platform/controls/forms.h"
#include "platform/media/gstmedia.h"
#include "platform/tests/x11/pump_until.h"
#include "platform/tests/x11/x11_probe.h"
#include "platform/display/x11backend.h"
#include "platform/system/hostreport.h"

namespace {

// A 64 x 48 clip of five red frames.
bool MakeClip(const std::string& path) {
  GError* error = nullptr;
  GstElement* p = gst_parse_launch(
      "videotestsrc num-buffers=5 pattern=red ! video/x-raw,width=64,height=48,framerate=10/1 ! jpegenc ! avimux ! "
      "filesink name=out",
      &error);
  if (error) g_error_free(error);
  if (!p) return false;
  GstElement* out = gst_bin_get_by_name(GST_BIN(p), "out");
  g_object_set(out, "location", path.c_str(), nullptr);
  gst_object_unref(out);
  gst_element_set_state(p, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(p);
  GstMessage* m = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND,
                                             static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  const bool ok = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
  if (m) gst_message_unref(m);
  gst_object_unref(bus);
  gst_element_set_state(p, GST_STATE_NULL);
  gst_object_unref(p);
  return ok;
}

// Red through the JPEG coding: near, not exactly, FF0000.
bool IsRed(long c) { return c >= 0 && (c >> 16) > 0xC0 && (c >> 8 & 0xFF) < 0x40 && (c & 0xFF) < 0x40; }

}  // namespace

int main() {
  SetHostReportSink(PrintReportOnStandardError);
  if (!kov::InstallDisplayBackend()) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }
  if (!GstMediaEngine::Available() || !gst_element_factory_find("ximagesink") || !gst_element_factory_find("jpegenc")) {
    std::fprintf(stderr, "no GStreamer X image sink or JPEG encoder\n");
    return 77;
  }
  std::string folder = (std::filesystem::temp_directory_path() / "kov-video-XXXXXX").string();
  if (!mkdtemp(folder.data())) return 1;
  const std::string clip = folder + "/red clip.avi";
  if (!MakeClip(clip)) {
    std::fprintf(stderr, "the clip could not be made\n");
    std::filesystem::remove_all(folder);
    return 77;
  }

  auto* form = new TForm(Application);
  form->SetBounds(20, 20, 300, 200);
  form->SetText(u"Kov video");
  auto* panel = new TWinControl(form);
  panel->SetParent(form);
  panel->SetBounds(30, 40, 200, 120);
  form->Show();
  PumpUntil([] { return true; });

  if (!x11probe::Open()) return 1;
  const unsigned before = x11probe::TopLevelCount();
  GstMediaEngine engine({.audioSink = "fakesink", .videoSink = "ximagesink"});
  std::unique_ptr<MediaDevice> d = engine.Open(SystemPath(clip), panel->Handle());
  MediaRect natural;
  if (!d || !d->HasVideo() || !d->WhereDestination(natural) || natural.width != 64 || natural.height != 48) {
    std::fprintf(stderr, "the clip did not open as a 64 x 48 video\n");
    return 1;
  }
  d->PutDestination({10, 20, 64, 48});
  d->SetWindow(panel->Handle());
  d->Play(panel->Handle(), false, 0, false, 0);

  // The surface: the one child of our window, at the panel's origin plus (10, 20).
  const unsigned long ours = kov::DisplayBackend()->NativeWindow(form->Handle());
  x11probe::ChildWindow surface;
  long centre = -1;
  const bool red = PumpUntil([&] {
    if (!x11probe::OnlyChild(ours, surface)) return false;
    centre = x11probe::Pixel(surface.id, 32, 24);
    return IsRed(centre);
  });
  std::printf("surface at (%d, %d) %u x %u, centre %06lx; top-level windows %u -> %u\n", surface.x, surface.y,
              surface.width, surface.height, centre, before, x11probe::TopLevelCount());
  const bool placed = surface.x == 40 && surface.y == 60 && surface.width == 64 && surface.height == 48;
  const bool noOwnWindow = x11probe::TopLevelCount() == before;

  // Stretched over 160 x 100: red up to the corners, not a 64 x 48 picture in the middle.
  d->PutDestination({10, 20, 160, 100});
  d->Play(panel->Handle(), true, 0, false, 0);
  const TPoint corners[] = {{3, 3}, {156, 3}, {3, 96}, {156, 96}, {80, 50}};
  long seen[5] = {-1, -1, -1, -1, -1};
  const bool filled = PumpUntil([&] {
    if (!x11probe::OnlyChild(ours, surface) || surface.width != 160 || surface.height != 100) return false;
    bool all = true;
    for (size_t i = 0; i < 5; ++i) all = IsRed(seen[i] = x11probe::Pixel(surface.id, corners[i].x, corners[i].y)) && all;
    return all;
  });
  std::printf("stretched surface %u x %u, corners %06lx %06lx %06lx %06lx, centre %06lx\n", surface.width,
              surface.height, seen[0], seen[1], seen[2], seen[3], seen[4]);
  d.reset();
  x11probe::Close();
  std::filesystem::remove_all(folder);
  return red && placed && noOwnWindow && filled ? 0 : 1;
}
