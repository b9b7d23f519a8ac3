// Alignment held back while a screen is built. Its controls come with the
// places of their file; aligned ones of one edge are ordered by those places
// (nearer the edge first) once all are there, not by the order they came in.
#pragma once

namespace kov {

class AlignDeferral {
 public:
  AlignDeferral();
  // The last one out aligns, outermost first, the controls held back.
  ~AlignDeferral();
  AlignDeferral(const AlignDeferral&) = delete;
  AlignDeferral& operator=(const AlignDeferral&) = delete;
};

}  // namespace kov
