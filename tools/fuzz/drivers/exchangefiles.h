// The designer's editors hand an object's texts to a modal screen through
// an exchange file and read back whatever that screen left there: here the
// screen is a stand-in that writes the input into the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/system/files.h"
#include "runtime/api/screenapiscreens.h"
#include "runtime/screens/screenlist.h"
#include "tools/fuzz/fuzzdriver.h"

namespace fuzzobj {

// Points the program folders at the driver's folder, and makes the modal
// screen write the input into the exchange file.
inline void ExchangeInput(const uint8_t* data, size_t size) {
  runtime::ProgramFolder = FuzzFolder() + "/";
  runtime::PascalProductFolder = FuzzFolder() + "/";
  const std::string input(reinterpret_cast<const char*>(data), size);
  ScreenApiSeams().RunProgramAndWait = [input](std::string_view) {
    SaveFileAtomic(FuzzFolder() + "/Contenu", input);
    return true;
  };
}

}  // namespace fuzzobj
