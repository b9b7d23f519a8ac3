// Access to the UART card that carries the bus: the card search, the mapping
// of its register window, the line set-up and speed, and the byte-level
// transfer with its time-outs. Every access goes through the mapped window;
// while the card is not mapped nothing touches it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "profibus/bus/cardport.h"
#include "profibus/cardregs/cardregs.h"
#include "profibus/cardregs/regwindow.h"
#include "profibus/config/cardaddress.h"

// Longest telegram and answer: the answer's length byte counts up to 255.
constexpr int kCardMaxTransfer = 255;

extern TVicPort* CardPort;
extern uint8_t DriverOpened;
// The mapped window; nullptr until the first successful mapping.
extern RegisterWindow* CardRegisters;
extern uint8_t CardFound;
extern int32_t LineResetCount;
// The speed last given to SetCardBaud (0: none): it sets how long an
// answer's first byte is awaited.
extern int32_t CardLineSpeed;
// Why the last MapCard (or open of the master) failed when another process
// holds the card: "card in use by <program> (pid <n>)"; empty otherwise.
extern std::string CardRefusal;

// Start and end of the card unit: opens and closes the driver.
void OpenCardDriver();
void CloseCardDriver();

// Looks the card up in the device list; address 0 and false when absent.
bool FindCardAddress(uint32_t& address);
// Maps the window at `address` and records it as CardAddress. Once mapped,
// the same address succeeds again and any other one fails. The card is held
// for this process from then on: while another process holds it, it fails
// and CardRefusal says who.
bool MapCard(uint32_t address);
bool CardMapped();
// Lets another process have the card. The window stays mapped; the next
// MapCard takes the card again (or fails while another process holds it).
void ReleaseCard();

// One register; unmapped, a read gives 0 and a write does nothing.
uint8_t ReadCardReg(uint32_t offset);
void WriteCardReg(uint32_t offset, uint8_t value);
bool CardRxReady();
// Polls line status for the transmitter-empty bit, at most kCardTxEmptyLimitMs.
constexpr uint32_t kCardTxEmptyLimitMs = 300;
bool WaitCardTxEmpty();
void ApplyCardLineSetup();
void ResetCardFifo();
bool ResetCardLine();
void SetCardBaud(int32_t speed);

// Waits up to `timeoutMs` for a received byte, after dispatching one pending
// window message.
bool ReadCardByte(uint32_t timeoutMs, uint8_t& value);
// Sends `count` bytes to the register at `offset` (the transmit register) and,
// when asked, collects the answer: answer[0] = number of bytes, answer[1..]
// the bytes. The answer ends at the first pause of 2 ms between bytes; the
// first byte is awaited for at least the standard slot time at CardLineSpeed.
// False (and answer[0] = 0) when the card is not mapped, the offset is outside
// the window, more than 255 bytes are given or the transmitter never empties
// (cardio::TransferTimedOut tells that last case apart).
bool CardTransfer(uint32_t offset, int count, const uint8_t* bytes, bool wantAnswer, uint8_t (&answer)[256]);

// How long the first byte of an answer is awaited at a speed, in µs: the
// standard slot time plus one character, never less than 2 ms.
uint32_t CardFirstByteMicros(int32_t speed);

namespace cardio {

// What a wait for an answer runs once, before it waits (at most once per
// telegram): take one pending window message of the calling thread and
// dispatch it (not the run time's idle step). Empty: nothing.
void SetCardMessagePump(std::function<void()> pump);

// The card's clock: microseconds, wrapping at 2^32; elapsed time is the
// unsigned 32-bit difference of two readings.
uint32_t CardMicros();

// The last CardTransfer gave up because the transmitter never emptied
// within kCardTxEmptyLimitMs: a working card sends any telegram well within
// that, so the card is faulty (or its line runs at no speed it knows).
bool TransferTimedOut();

// The mapped card as a user finds it: "card 0000:03:00.0 at F7E00000", or
// the simulated card at its address.
std::string MappedCardName();
// Why MapCard(address) failed, for a message: the card's holder, no card
// driver, or no card at that address.
std::string MapFailureText(uint32_t address);

// Back to the state at process start (no window, nothing found), for tests
// and for a host that reloads the card unit.
void ResetCardUnit();

}  // namespace cardio
