// A small RTF reader and writer for the rich edit's text: paragraphs, tabs
// and characters only. The reader skips destinations it does not show (font
// and colour tables, pictures, "\*" groups) and formatting words; unbalanced
// or truncated input gives the text read so far.
#pragma once
#include <string>
#include <string_view>

// A file's bytes start an RTF text.
bool IsRtf(std::string_view data);
// The text of an RTF document, paragraphs separated by CR LF.
std::u16string RtfToText(std::string_view rtf);
// An RTF document of the text (lines separated by CR LF, LF or CR).
std::string TextToRtf(std::u16string_view text);
