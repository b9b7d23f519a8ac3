/*
 * Records each MessageBeep type in a mutex-guarded list that TakeBeepLog returns and empties, so
 * beeps from any thread go into one ordered log.
 */
#include "platform/media/beep.h"

#include <mutex>
#include <utility>

namespace {

std::mutex beepMutex;
std::vector<uint32_t> beepLog;

}  // namespace

void MessageBeep(uint32_t type) {
  std::lock_guard<std::mutex> lock(beepMutex);
  beepLog.push_back(type);
}

std::vector<uint32_t> TakeBeepLog() {
  std::lock_guard<std::mutex> lock(beepMutex);
  return std::exchange(beepLog, {});
}
