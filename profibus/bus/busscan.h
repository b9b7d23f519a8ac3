// The configurator's own card helpers for the card test and the bus scan:
// the loopback switch, the line speed, and a station probe that keeps its
// answer apart from the DP master's, so a scan leaves the master's last
// answer as it was. Nothing here touches a card that is not mapped.
#pragma once
#include <cstdint>

// The probe's own answer: [0] = number of bytes, [1..] the bytes.
extern uint8_t ScanAnswer[256];

// Modem control of the channel at `channelOffset`: on sets the loopback bit,
// off keeps only bits 5 to 7.
void SetCardLoopback(uint32_t channelOffset, bool on);
// The line speed for the test and the scan; the master's Speed stays.
void SetCardBaudLocal(int32_t speed);
// FDL status request to a station (0..126) after a FIFO reset; true when an
// answer came from that station.
bool ProbeStation(int station);
