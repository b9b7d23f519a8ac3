// Access to the UART card that carries the bus: the card search, the mapping
// of its register window, the line set-up and speed, and the byte-level
// transfer with its time-outs. Every access goes through the mapped window;
// while the card is not mapped nothing touches it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "profibus/bus/cardport.h"
#include "profibus/cardregs/cardregs.h"
#include "profibus/cardregs/regwindow.h"
#include "profibus/config/cardaddress.h"

// Longest telegram and answer: the answer's length byte counts up to 255.
constexpr int kCardMaxTransfer = 255;

// The port driver and the card search are the process's: one driver per
// process, and the search only lists what the machine has.
extern TVicPort* CardPort;
extern uint8_t DriverOpened;
extern uint8_t CardFound;

// Why a card's last mapping or transfer failed; the text that goes with it
// is the card's ErrorText().
enum class CardError {
  None,
  NoAddress,     // address 0
  NoCard,        // no driver, no card at the address, or the window too small
  InUse,         // another process holds the card
  TxTimedOut,    // the transmitter never emptied within kCardTxEmptyLimitMs
};

// Polls line status for the transmitter-empty bit, at most kCardTxEmptyLimitMs.
constexpr uint32_t kCardTxEmptyLimitMs = 300;

// One card: its register window, the hold this process has on it, the speed
// its line was set to and the last error. A master works on the card it is
// given, so two masters on two cards share nothing.
class Card {
 public:
  Card() = default;
  // A card on a window of the caller's (a test's or a fuzz driver's),
  // mapped at `address` from the start. Nobody else can reach that window,
  // so no hold is taken on it.
  explicit Card(RegisterWindow& window, uint32_t address = 0) { UseWindow(&window, address); }
  Card(const Card&) = delete;
  Card& operator=(const Card&) = delete;

  // Maps the window at `address`. Once mapped, the same address succeeds
  // again and any other one fails. The card is held for this process from
  // then on: while another process holds it, it fails with CardError::InUse.
  bool Map(uint32_t address);
  bool Mapped() const { return window_ != nullptr; }
  // Lets another process have the card. The window stays mapped; the next
  // Map takes the card again (or fails while another process holds it).
  void Release();
  // Puts a window of the caller's in place of the mapping (nullptr: none),
  // at `address`, without a hold; the caller keeps the window alive.
  void UseWindow(RegisterWindow* window, uint32_t address = 0);
  RegisterWindow* Window() const { return window_; }

  // One register; unmapped, a read gives 0 and a write does nothing.
  uint8_t Read(uint32_t offset) { return window_ ? window_->Read8(offset) : 0; }
  void Write(uint32_t offset, uint8_t value) {
    if (window_) window_->Write8(offset, value);
  }
  bool RxReady();
  bool WaitTxEmpty();
  void ApplyLineSetup();
  void ResetFifo();
  // Empties the receive FIFO only: a character still going out is kept.
  void DiscardReceived();
  // Counts the reset in LineResets(); false, counting nothing, when unmapped.
  bool ResetLine();
  void SetBaud(int32_t speed);
  // The speed last given to SetBaud (0: none): it sets how long an answer's
  // first byte is awaited.
  int32_t LineSpeed() const { return lineSpeed_; }
  // Answers are awaited as for `speed` without programming the line (the
  // line keeps what another process set).
  void AssumeLineSpeed(int32_t speed) { lineSpeed_ = speed; }
  // Line resets since the card was made or reset.
  int32_t LineResets() const { return lineResets_; }
  void SetLineResets(int32_t count) { lineResets_ = count; }

  bool ReadByte(uint32_t timeoutMs, uint8_t& value);
  // See CardTransfer.
  bool Transfer(uint32_t offset, int count, const uint8_t* bytes, bool wantAnswer, uint8_t (&answer)[256]);

  // The last failure of Map or Transfer (each clears it as it starts), and
  // its text for a message: the card's holder, no card driver, no card at
  // that address, or the card that did not send.
  CardError LastError() const { return error_; }
  const std::string& ErrorText() const { return errorText_; }
  // The last Transfer gave up because the transmitter never emptied.
  bool TransferTimedOut() const { return error_ == CardError::TxTimedOut; }
  // The mapped card as a user finds it: "card 0000:03:00.0 at F7E00000", or
  // the simulated card at its address.
  std::string Name() const;

  // Back to the state of a card just made: no window, no hold, no speed.
  void Reset();

 private:
  bool ReadByteWithin(uint32_t micros, uint8_t& value);
  void Fail(CardError error, std::string text);
  std::string MapFailureText(uint32_t address) const;

  RegisterWindow* window_ = nullptr;
  uint32_t address_ = 0;
  bool ownWindow_ = false;  // the caller's window: no hold
  std::unique_ptr<ProcessHold> hold_;
  int32_t lineSpeed_ = 0;
  int32_t lineResets_ = 0;
  CardError error_ = CardError::None;
  std::string errorText_;
};

// The card this process's configurator pages and the free calls below work
// on, and on which a master is made unless it is given another.
Card& ProcessCard();

// Start and end of the card unit: opens and closes the driver.
void OpenCardDriver();
void CloseCardDriver();

// Looks the card up in the device list; address 0 and false when absent.
bool FindCardAddress(uint32_t& address);

// The calls of the card unit, on ProcessCard(). MapCard also records a
// successful address as the configurator's CardAddress.
bool MapCard(uint32_t address);
bool CardMapped();
void ReleaseCard();
uint8_t ReadCardReg(uint32_t offset);
void WriteCardReg(uint32_t offset, uint8_t value);
bool CardRxReady();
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
// first byte is awaited for at least the standard slot time at the card's
// line speed. False (and answer[0] = 0) when the card is not mapped, the
// offset is outside the window, more than 255 bytes are given or the
// transmitter never empties (CardError::TxTimedOut tells that last case apart).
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

// Back to the state at process start (the process's card as just made,
// nothing found), for tests and for a host that reloads the card unit.
void ResetCardUnit();

}  // namespace cardio
