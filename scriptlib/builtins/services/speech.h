// The voice behind PARLE: the espeak-ng program, found on first use and
// kept; when it cannot be found the text is dropped and the search is made
// again at the next call. KOV_SPEECH_WAV names a file that takes the speech
// in place of the sound card.
#pragma once
#include <string_view>

void SpeakText(std::string_view text);
