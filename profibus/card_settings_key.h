// Access to the registry key of the card settings, shaped like the
// registry class that will stand behind it: open (creating when asked),
// read a string value ("" when missing), write a string value.
#pragma once
#include <string>

namespace kov {

inline constexpr const char* kCardSettingsKey = "\\SOFTWARE\\Kovant\\DPM510";

class CardSettingsKey {
 public:
  // False when the key does not exist and `create` is false.
  bool Open(bool create);
  std::string ReadString(const std::string& name);
  void WriteString(const std::string& name, const std::string& value);

  // Test hook: forgets the key and its values.
  static void DeleteKey();
};

}  // namespace kov
