// The forms in which screen objects keep their settings in a screen's object
// data: stream strings, short-string buffers and flags. Reads are bounded by
// the stream: a short read throws ScreenFileError.
#pragma once
#include <string>
#include <string_view>

#include "runtime/screens/screenstream.h"

// A length byte and the characters; a text over 255 characters is refused.
void WriteObjString(ScreenStream& stream, std::string_view text);
void ReadObjString(ScreenStream& stream, std::string& text);

// A length byte and the whole buffer of capacity bytes (1..255), padding
// zeroed; text over capacity is refused. Reading ignores the padding and
// refuses a length over the capacity.
void WriteShortBuffer(ScreenStream& stream, std::string_view text, int capacity);
std::string ReadShortBuffer(ScreenStream& stream, int capacity);

// One byte: any value but 0 is on; written as 0 or 1.
inline void WriteFlag(ScreenStream& stream, bool on) { stream.WriteByte(on ? 1 : 0); }
inline bool ReadFlag(ScreenStream& stream) { return stream.ReadByte() != 0; }

// As ReadShortBuffer, but a stored length over the capacity is cut to it.
std::string ReadShortBufferCut(ScreenStream& stream, int capacity);
