#include "scriptlib/builtins/services/speech.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/system/hostreport.h"
#include "platform/system/process.h"

namespace {

// Far above the wave of the longest text a String holds.
constexpr size_t kMaxWaveBytes = 64u << 20;

void PutU32(std::string& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
}

// A wave written to a pipe cannot say its length: the voice leaves its
// largest value in the header, which is set here from the bytes that came.
bool FinishWave(std::string& wave) {
  if (wave.size() < 44 || wave.compare(0, 4, "RIFF") != 0 || wave.compare(8, 4, "WAVE") != 0) return false;
  PutU32(wave, 4, static_cast<uint32_t>(wave.size() - 8));
  if (wave.compare(36, 4, "data") == 0) PutU32(wave, 40, static_cast<uint32_t>(wave.size() - 44));
  return true;
}

}  // namespace

void SpeakText(std::string_view text) {
  static std::string voice;  // host path of the voice program, empty until found
  if (voice.empty() && !FindProgram("espeak-ng", voice)) {
    voice.clear();
    return;
  }
  // The wave file passes the door for writes before anything is spoken, and
  // is written by this program: the voice writes to a pipe, never to a name.
  std::string wav, target;
  if (const char* setting = std::getenv("KOV_SPEECH_WAV"); setting && *setting) {
    wav = setting;
    if (!WriteTargetOf(wav, target)) {
      ReportToHost("KOV_SPEECH_WAV=\"" + Utf8ToAnsi(wav) + "\" is not used (" + WriteFailureText(GetLastError()) +
                   "); nothing was spoken");
      return;
    }
  }
  std::vector<std::string> args;
  if (!target.empty()) args.emplace_back("--stdout");
  // "--": a text that starts with "-" is spoken, not read as an option.
  args.emplace_back("--");
  args.emplace_back(text);
  std::string wave, said;
  DWORD code = 0;
  bool cut = false;
  if (!RunProgramCapturing(voice, args, wave, said, &code, kMaxWaveBytes, &cut)) return;
  // The voice's own messages reach the terminal through its one writer.
  for (size_t at = 0; at < said.size();) {
    size_t end = said.find('\n', at);
    if (end == std::string::npos) end = said.size();
    if (end > at) ReportToHost("espeak-ng: " + Utf8ToAnsi(std::string_view(said).substr(at, end - at)));
    at = end + 1;
  }
  if (target.empty()) return;
  if (cut || !FinishWave(wave)) {
    ReportToHost("KOV_SPEECH_WAV=\"" + Utf8ToAnsi(wav) + "\" was not written (the voice gave no wave)");
    return;
  }
  if (!SaveHostFileAtomic(target, wave))
    ReportToHost("KOV_SPEECH_WAV=\"" + Utf8ToAnsi(wav) + "\" was not written (" + WriteFailureText(GetLastError()) + ")");
}
