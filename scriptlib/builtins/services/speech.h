// The voice behind PARLE: the espeak-ng program, found on first use and
// kept; when it cannot be found the text is dropped and the search is made
// again at the next call. KOV_SPEECH_WAV names a file that takes the speech
// in place of the sound card: it passes the door for writes first, the
// voice hands the wave over a pipe and it is saved whole; a name the door
// refuses, or a wave that cannot be saved, is said through the host's
// reports, as are the voice's own messages.
#pragma once
#include <string_view>

void SpeakText(std::string_view text);
