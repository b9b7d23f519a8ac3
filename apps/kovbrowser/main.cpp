// The browser program: a WebKit view inside an X window that another program
// owns (a child window it made for a browser figure), driven by commands on
// standard input. The protocol is in scriptlib/builtins/services/browser_protocol.h. It is its
// own process, built for the machine's own architecture, because WebKitGTK
// is; URLs arrive as data in the command lines and go to WebKit as they are.
// The owner's window is an XEmbed embedder: it says when the view has the
// focus and sends it the keys then.
#include <X11/extensions/XInput2.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "scriptlib/builtins/services/browser_protocol.h"

namespace {

struct Browser {
  GtkWidget* plug = nullptr;
  WebKitWebView* view = nullptr;
  browserproto::LineReader input;  // cuts the command lines
};

void Say(const std::vector<std::string>& fields) {
  std::fputs(browserproto::Line(fields).c_str(), stdout);
  std::fflush(stdout);
}

using browserproto::ParseLong;

bool ParseSize(const std::string& w, const std::string& h, long& width, long& height) {
  return ParseLong(w, width) && ParseLong(h, height) && width > 0 && height > 0 && width < 32768 && height < 32768;
}

// The X server must not hand keys to our windows straight (it would while
// the pointer is over the page, whoever has the focus): without them, keys
// reach the owner's window, which sends them on while the view has the focus.
void LeaveKeysToOwner(Display* dpy, Window w) {
  int n = 0;
  if (XIEventMask* masks = XIGetSelectedEvents(dpy, w, &n)) {
    for (int i = 0; i < n; ++i) {
      if (masks[i].mask_len * 8 <= XI_KeyRelease) continue;
      XIClearMask(masks[i].mask, XI_KeyPress);
      XIClearMask(masks[i].mask, XI_KeyRelease);
      XISelectEvents(dpy, w, &masks[i], 1);
    }
    XFree(masks);
  }
  XWindowAttributes a;
  if (XGetWindowAttributes(dpy, w, &a) && (a.your_event_mask & (KeyPressMask | KeyReleaseMask)))
    XSelectInput(dpy, w, a.your_event_mask & ~(KeyPressMask | KeyReleaseMask));
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(dpy, w, &root, &parent, &children, &count)) return;
  for (unsigned i = 0; i < count; ++i) LeaveKeysToOwner(dpy, children[i]);
  if (children) XFree(children);
}

void LeaveKeysToOwner(GtkWidget* plug) {
  GdkWindow* gw = gtk_widget_get_window(plug);
  if (!gw) return;
  GdkDisplay* d = gdk_window_get_display(gw);
  gdk_x11_display_error_trap_push(d);
  LeaveKeysToOwner(GDK_WINDOW_XDISPLAY(gw), GDK_WINDOW_XID(gw));
  XFlush(GDK_WINDOW_XDISPLAY(gw));
  gdk_x11_display_error_trap_pop_ignored(d);
}

// A page's windows may come with their content.
void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer plug) {
  if (event == WEBKIT_LOAD_FINISHED) LeaveKeysToOwner(static_cast<GtkWidget*>(plug));
}

// The answer to one command; false for "quit".
bool Serve(Browser& b, const browserproto::Command& c) {
  using browserproto::Command;
  switch (c.kind) {
    case Command::kQuit: return false;
    case Command::kNavigate: webkit_web_view_load_uri(b.view, c.url.c_str()); break;
    case Command::kBack:
    case Command::kForward: {
      const bool back = c.kind == Command::kBack;
      if (back ? !webkit_web_view_can_go_back(b.view) : !webkit_web_view_can_go_forward(b.view))
        return Say({"no"}), true;
      if (back) webkit_web_view_go_back(b.view);
      else webkit_web_view_go_forward(b.view);
      break;
    }
    case Command::kReload:
      if (!webkit_web_view_get_uri(b.view)) return Say({"error", "No page to reload"}), true;
      webkit_web_view_reload(b.view);
      break;
    case Command::kStop: webkit_web_view_stop_loading(b.view); break;
    case Command::kZoom: webkit_web_view_set_zoom_level(b.view, c.zoom); break;
    case Command::kScroll: {
      // Built from two numbers only: nothing of the command reaches the script text.
      const std::string js = "window.scrollBy(" + std::to_string(c.x) + "," + std::to_string(c.y) + ");";
      webkit_web_view_evaluate_javascript(b.view, js.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
      break;
    }
    case Command::kSize: gtk_window_resize(GTK_WINDOW(b.plug), static_cast<int>(c.x), static_cast<int>(c.y)); break;
  }
  Say({"ok"});
  return true;
}

gboolean OnInput(GIOChannel* channel, GIOCondition, gpointer data) {
  auto& b = *static_cast<Browser*>(data);
  char buf[4096];
  gsize got = 0;
  GIOStatus st = g_io_channel_read_chars(channel, buf, sizeof buf, &got, nullptr);
  if (st == G_IO_STATUS_AGAIN) return TRUE;
  if (st != G_IO_STATUS_NORMAL || got == 0) {
    gtk_main_quit();
    return FALSE;
  }
  b.input.Add(std::string_view(buf, got));
  std::string line, error;
  for (browserproto::LineReader::Result r; (r = b.input.Next(line)) != browserproto::LineReader::kNone;) {
    std::vector<std::string> fields;
    browserproto::Command c;
    if (r == browserproto::LineReader::kTooLong || !browserproto::Split(line, fields)) {
      Say({"error", "Malformed browser command"});
    } else if (!browserproto::ParseCommand(fields, c, error)) {
      Say({"error", error});
    } else if (!Serve(b, c)) {
      gtk_main_quit();
      return FALSE;
    }
  }
  return TRUE;
}

// The owner's window went away (or never was): nothing is left to show in.
bool WindowExists(Window w) {
  GdkDisplay* d = gdk_display_get_default();
  gdk_x11_display_error_trap_push(d);
  XWindowAttributes a;
  const Status ok = XGetWindowAttributes(GDK_DISPLAY_XDISPLAY(d), w, &a);
  return gdk_x11_display_error_trap_pop(d) == 0 && ok;
}

constexpr const char kUsage[] =
    "usage: kovbrowser WINDOW WIDTH HEIGHT\n"
    "  shows the scripts' web pages in the X window WINDOW, driven over its\n"
    "  standard input by the program that started it\n";
// What the other programs end with when they cannot take their command line.
constexpr int kUsageExitStatus = 64;

// A word from the command line as a terminal may show it: control characters
// (C0, DEL, C1) and bytes that are no UTF-8 come out as \xNN.
std::string Shown(const std::string& word) {
  std::string out;
  char esc[8];
  for (size_t i = 0; i < word.size();) {
    const unsigned char c = word[i];
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool valid = len != 0 && i + len <= word.size();
    for (size_t k = 1; valid && k < len; ++k) valid = (static_cast<unsigned char>(word[i + k]) & 0xC0) == 0x80;
    if (valid && len == 2 && c == 0xC1) valid = false;
    if (!valid) {
      std::snprintf(esc, sizeof esc, "\\x%02X", c);
      out += esc;
      ++i;
      continue;
    }
    const unsigned int code = len == 1 ? c : len == 2 ? ((c & 0x1F) << 6) | (word[i + 1] & 0x3F) : 0x100;
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
      std::snprintf(esc, sizeof esc, "\\x%02X", code);
      out += esc;
    } else {
      out.append(word, i, len);
    }
    i += len;
  }
  return out;
}

int Refuse(const std::string& what) {
  std::fprintf(stderr, "kovbrowser: %s\n%s", what.c_str(), kUsage);
  return kUsageExitStatus;
}

// The window and the view's size, or what is wrong with them.
std::string ReadCommandLine(int argc, char** argv, long& window, long& width, long& height) {
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (!optionsEnded && word == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && word.size() > 1 && word[0] == '-' && !(word[1] >= '0' && word[1] <= '9')) {
      return "unknown option " + Shown(word.substr(0, word.find('=')));
    } else {
      operands.push_back(word);
    }
  }
  if (operands.size() != 3)
    return operands.empty() ? std::string("no window given")
                            : "takes 3 operands (WINDOW WIDTH HEIGHT), not " + std::to_string(operands.size());
  if (!ParseLong(operands[0], window) || window <= 0)
    return "WINDOW takes an X window number above 0, not \"" + Shown(operands[0]) + "\"";
  if (!ParseSize(operands[1], operands[2], width, height))
    return "WIDTH and HEIGHT take sizes from 1 to 32767, not \"" + Shown(operands[1]) + "\" and \"" +
           Shown(operands[2]) + "\"";
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  long window = 0, width = 0, height = 0;
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  if (const std::string wrong = ReadCommandLine(argc, argv, window, width, height); !wrong.empty())
    return Refuse(wrong);
  // No accessibility bus is needed to show pages; without one it only warns.
  setenv("NO_AT_BRIDGE", "1", 0);
  if (!gtk_init_check(&argc, &argv) || !GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
    Say({"error", "The browser program cannot open the X display"});
    return 1;
  }
  if (!WindowExists(static_cast<Window>(window))) {
    Say({"error", "The browser's window does not exist"});
    return 1;
  }

  Browser b;
  b.plug = gtk_plug_new(static_cast<Window>(window));
  b.view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(b.plug), GTK_WIDGET(b.view));
  gtk_window_resize(GTK_WINDOW(b.plug), static_cast<int>(width), static_cast<int>(height));
  // The owner destroys its window when the figure goes: so does the view.
  g_signal_connect(b.plug, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(b.plug);

  // The owner's window is a plain X window, not an embedding socket that
  // would map the plug: the plug maps itself.
  GdkWindow* gw = gtk_widget_get_window(b.plug);
  Display* dpy = GDK_WINDOW_XDISPLAY(gw);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(dpy, GDK_WINDOW_XID(gw), &root, &parent, &children, &count) && children) XFree(children);
  if (parent != static_cast<Window>(window)) XReparentWindow(dpy, GDK_WINDOW_XID(gw), window, 0, 0);
  XMapWindow(dpy, GDK_WINDOW_XID(gw));
  XFlush(dpy);
  // The view is the plug's focus, for when the owner gives the plug the focus.
  gtk_widget_grab_focus(GTK_WIDGET(b.view));
  LeaveKeysToOwner(b.plug);
  g_signal_connect(b.view, "load-changed", G_CALLBACK(OnLoadChanged), b.plug);

  GIOChannel* in = g_io_channel_unix_new(0);
  g_io_channel_set_encoding(in, nullptr, nullptr);
  g_io_channel_set_buffered(in, FALSE);
  g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnInput, &b);
  Say({"ready"});
  gtk_main();
  g_io_channel_unref(in);
  return 0;
}
