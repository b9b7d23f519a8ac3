// The sound card's mixer, as far as the system reads it.
#pragma once
#include <cstdint>

// The microphone's capture volume on the first sound card, scaled to
// 0..65535 like the platform's mixer controls; 0 when there is no mixer or
// no capture volume.
int32_t MicrophoneVolume();
