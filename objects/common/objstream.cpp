/*
 * Writes and reads object strings and fixed short-string buffers. A buffer always takes capacity+1
 * bytes on the stream, whatever the text's length, so the reader must pass the writer's capacity
 * to stay aligned.
 */
#include "objects/common/objstream.h"

#include <algorithm>
#include <vector>

void WriteObjString(ScreenStream& stream, std::string_view text) { stream.WriteCompactString(text); }

void ReadObjString(ScreenStream& stream, std::string& text) {
  // If the read throws, text is left empty rather than as it was.
  text.clear();
  text = stream.ReadCompactString();
}

void WriteShortBuffer(ScreenStream& stream, std::string_view text, int capacity) {
  if (capacity < 1 || capacity > 255) stream.Fail("buffer capacity " + std::to_string(capacity));
  if (static_cast<int>(text.size()) > capacity)
    stream.Fail("text of " + std::to_string(text.size()) + " characters in a buffer of " + std::to_string(capacity));
  // Example: "AB" with capacity 4 writes 5 bytes: 2, 'A', 'B', 0, 0.
  std::vector<uint8_t> buf(capacity + 1, 0);
  buf[0] = static_cast<uint8_t>(text.size());
  text.copy(reinterpret_cast<char*>(buf.data() + 1), text.size());
  stream.Write(buf.data(), static_cast<int32_t>(buf.size()));
}

namespace {

// The length byte and the whole buffer; the length is not yet checked.
std::vector<uint8_t> ReadBufferBytes(ScreenStream& stream, int capacity) {
  if (capacity < 1 || capacity > 255) stream.Fail("buffer capacity " + std::to_string(capacity));
  std::vector<uint8_t> buf(capacity + 1);
  stream.ReadBuffer(buf.data(), static_cast<int32_t>(buf.size()));
  return buf;
}

}  // namespace

std::string ReadShortBuffer(ScreenStream& stream, int capacity) {
  const std::vector<uint8_t> buf = ReadBufferBytes(stream, capacity);
  // Example: capacity 8 with a stored length of 9 fails instead of taking bytes beyond the buffer.
  if (buf[0] > capacity)
    stream.Fail("text length " + std::to_string(buf[0]) + " in a buffer of " + std::to_string(capacity));
  return std::string(reinterpret_cast<const char*>(buf.data() + 1), buf[0]);
}

std::string ReadShortBufferCut(ScreenStream& stream, int capacity) {
  const std::vector<uint8_t> buf = ReadBufferBytes(stream, capacity);
  // Example: capacity 8 with a stored length of 12 gives the 8 bytes after the length byte.
  return std::string(reinterpret_cast<const char*>(buf.data() + 1), std::min<int>(buf[0], capacity));
}
