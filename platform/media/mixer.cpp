#include "platform/media/mixer.h"

#include <alsa/asoundlib.h>

#include <cstring>

namespace {

// The sound library reports a missing card on its own; the caller hears 0 instead.
void Quiet(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

int32_t MicrophoneVolume() {
  snd_lib_error_set_handler(Quiet);
  snd_mixer_t* mixer = nullptr;
  if (snd_mixer_open(&mixer, 0) < 0) return 0;
  int32_t volume = 0;
  if (snd_mixer_attach(mixer, "hw:0") == 0 && snd_mixer_selem_register(mixer, nullptr, nullptr) == 0 &&
      snd_mixer_load(mixer) == 0) {
    // The microphone's control, else the first capture volume of the card.
    snd_mixer_elem_t* chosen = nullptr;
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer); e; e = snd_mixer_elem_next(e)) {
      if (!snd_mixer_selem_has_capture_volume(e)) continue;
      if (!chosen) chosen = e;
      if (std::strstr(snd_mixer_selem_get_name(e), "Mic")) {
        chosen = e;
        break;
      }
    }
    long low = 0, high = 0, value = 0;
    if (chosen && snd_mixer_selem_get_capture_volume_range(chosen, &low, &high) == 0 && high > low &&
        snd_mixer_selem_get_capture_volume(chosen, SND_MIXER_SCHN_MONO, &value) == 0) {
      volume = static_cast<int32_t>((static_cast<int64_t>(value) - low) * 65535 / (high - low));
    }
  }
  snd_mixer_close(mixer);
  return volume;
}
