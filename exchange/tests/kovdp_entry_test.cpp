// The entry points compiled into the test itself, so that the card they
// drive is one the test holds: its registers can be read back and its time
// moves only as the code runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "exchange/lib/kovdp.cpp"
#include "exchange/tests/station_record.h"
#include "platform/events/messages.h"
#include "profibus/config/confdp.h"
#include "profibus/sim/simcard.h"

namespace {

constexpr UINT kReenterMessage = WM_USER + 77;

// A window whose message, dispatched while a telegram waits, calls SendValue.
class Reenterer : public MessageTarget {
 public:
  Reenterer() : handle(CreateWindowHandle(this)) {}
  ~Reenterer() override { DestroyWindowHandle(handle); }
  void WindowProcedure(TMessage& m) override {
    if (m.Msg != kReenterMessage) return;
    ++calls;
    uint8_t in[4] = {};
    const uint8_t out[2] = {0x55, 0x66};
    innerResult = SendValue(2, out, in);
  }
  HWND handle;
  int calls = 0;
  bool innerResult = true;
};

class ExchangeEntryPoints : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("KOV_CARD", "sim", 1);
    OpenCardDriver();
  }
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(card_.Bus().LoadSlaves(dpsim::DefaultBusText(), error)) << error;
    dpsim::InstallSimCard(&card_);
    cardio::ResetCardUnit();
  }
  void TearDown() override {
    CloseComDP();
    cardio::SetCardWaitHook(nullptr);
    dpsim::InstallSimCard(nullptr);
    cardio::ResetCardUnit();
  }
  bool OpenFromTable(int32_t speed) {
    const std::string address = std::to_string(dpsim::kSimCardAddress);
    std::vector<uint8_t> text(address.size() + 1);
    text[0] = uint8_t(address.size());
    for (size_t i = 0; i < address.size(); ++i) text[i + 1] = uint8_t(address[i]);
    return OpenComDPEX(speed, text.data(), int32_t(table_.size()), table_.data());
  }
  // Exchanges until the station is past its start-up.
  bool Exchange(const uint8_t* out, uint8_t* in) {
    for (int i = 0; i < 200; ++i) {
      if (SendValue(2, out, in)) return true;
      card_.Clock().StepMillis(5);
    }
    return false;
  }

  dpsim::SimCard card_{1000000000};
  ScopedClock clock_{card_.Clock()};
  std::vector<ConfDp> table_ = {StationRecord(2, 2, 2, "$31")};
};

TEST_F(ExchangeEntryPoints, OpenComDPKeepsTheDivisorTheCardHad) {
  // Another program left the line at 187.5 kbit/s.
  ASSERT_TRUE(OpenFromTable(187500));
  const uint32_t programmed = card_.Uart().Divisor16();
  CloseComDP();
  cardio::ResetCardUnit();  // as a fresh process sees it
  ASSERT_TRUE(OpenComDP(500000, int32_t(dpsim::kSimCardAddress)));
  EXPECT_EQ(card_.Uart().Divisor16(), programmed);
  // The table open does program the speed it is given.
  CloseComDP();
  ASSERT_TRUE(OpenFromTable(500000));
  EXPECT_NE(card_.Uart().Divisor16(), programmed);
}

// The library leaves its host's window messages to the host: it sets no
// hook on the card, and its waits dispatch nothing.
TEST_F(ExchangeEntryPoints, TheHostsMessagesAreLeftToTheHost) {
  Reenterer window;
  ASSERT_TRUE(PostMessage(window.handle, kReenterMessage, 0, 0));
  ASSERT_TRUE(OpenFromTable(500000));
  uint8_t in[4] = {};
  const uint8_t out[2] = {0x12, 0x34};
  ASSERT_TRUE(Exchange(out, in));
  EXPECT_EQ(window.calls, 0);
  MSG m;
  EXPECT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
}

TEST_F(ExchangeEntryPoints, AReentrantSendValueStartsNoSecondExchange) {
  ASSERT_TRUE(OpenFromTable(500000));
  uint8_t in[4] = {};
  const uint8_t out[2] = {0x12, 0x34};
  ASSERT_TRUE(Exchange(out, in));
  // A host that keeps its windows alive while the bus works.
  cardio::SetCardWaitHook([] {
    MSG m;
    if (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  });
  Reenterer window;
  ASSERT_TRUE(PostMessage(window.handle, kReenterMessage, 0, 0));
  const size_t framesBefore = card_.Bus().Log().size();
  EXPECT_TRUE(SendValue(2, out, in));
  EXPECT_EQ(window.calls, 1);  // dispatched while the telegram waited
  EXPECT_FALSE(window.innerResult);
  EXPECT_EQ(in[0], 0x12);
  // One request and its answer: the inner call put nothing on the line.
  EXPECT_EQ(card_.Bus().Log().size() - framesBefore, 2u);
  // The flag is down again afterwards.
  EXPECT_TRUE(SendValue(2, out, in));
}

}  // namespace
