#include "scriptlib/builtins/services/speech.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/system/process.h"

void SpeakText(std::string_view text) {
  static std::string voice;  // host path of the voice program, empty until found
  if (voice.empty() && !FindProgram("espeak-ng", voice)) {
    voice.clear();
    return;
  }
  std::vector<std::string> args;
  if (const char* wav = std::getenv("KOV_SPEECH_WAV"); wav && *wav) args = {"-w", wav};
  // "--": a text that starts with "-" is spoken, not read as an option.
  args.push_back("--");
  args.emplace_back(text);
  DWORD code = 0;
  RunProgramAndWait(voice, args, &code);
}
