// The pointer's pictures on the display: the standard cursors from the X
// cursor font, the program's own (the screen's table by number) from their
// pictures, each made once and kept while its picture stays the same.
#pragma once
#include <map>

#include "platform/controls/cursors.h"

typedef struct _XDisplay Display;

namespace kov::x11 {

class X11Cursors {
 public:
  explicit X11Cursors(Display* d) : dpy_(d) {}
  ~X11Cursors();
  X11Cursors(const X11Cursors&) = delete;
  X11Cursors& operator=(const X11Cursors&) = delete;

  // The X cursor that shows c; the arrow for a number without a picture.
  unsigned long Get(TCursor c);

 private:
  unsigned long FromFont(unsigned shape);
  unsigned long FromPicture(const CursorImage& image);
  unsigned long Blank();

  Display* dpy_;
  std::map<unsigned, unsigned long> font_;
  struct Own {
    CursorRef picture;
    unsigned long cursor = 0;
  };
  std::map<TCursor, Own> own_;
  unsigned long blank_ = 0;
};

}  // namespace kov::x11
