// Text encodings in one place: 8-bit texts are Windows-1252, controls hold
// UTF-16, files and the terminal see UTF-8.
#pragma once
#include <string>
#include <string_view>

// One Windows-1252 byte as UTF-16. The five bytes the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same
// number, as Windows does, so every byte survives a round trip.
char16_t AnsiCharToWide(unsigned char c);
// The 1252 byte of a UTF-16 unit, or '?' when the code page has none.
char WideCharToAnsi(char16_t c);

std::u16string AnsiToWide(std::string_view s);
std::string WideToAnsi(std::u16string_view w);
// Lone surrogates become U+FFFD.
std::string WideToUtf8(std::u16string_view w);
// Malformed sequences become U+FFFD; characters above U+FFFF become pairs.
std::u16string Utf8ToWide(std::string_view s);
std::string AnsiToUtf8(std::string_view s);
std::string Utf8ToAnsi(std::string_view s);
// A 1252 text as the terminal's locale (LC_ALL, LC_CTYPE, LANG, as the
// environment holds them now) encodes it: UTF-8, Latin-1 or -9, or any
// other character set the C library converts to, with "?" for what it
// lacks. The C locale defines no characters past ASCII, so it gets the
// bytes as they are, as does a Windows-1252 locale.
std::string AnsiToTerminal(std::string_view s);
// A 1252 text that came from a file (a unit's name, a message naming one)
// made safe to show: each control character, which a terminal would act on
// (ESC starts a sequence, CR goes back over the line), is written "\xNN",
// as are DEL and the five bytes the code page leaves undefined, which stand
// for C1 controls. Then AnsiToTerminal.
std::string EscapeControls(std::string_view s);
std::string AnsiToSafeTerminal(std::string_view s);

// Letter case of 1252 texts (ASCII, Latin-1 letters, Š Œ Ž Ÿ).
char AnsiUpperChar(char c);
char AnsiLowerChar(char c);
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);
// Compares without regard to letter case: <0, 0, >0.
int AnsiCompareText(std::string_view a, std::string_view b);
inline bool AnsiSameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && AnsiCompareText(a, b) == 0;
}
