// A list of UTF-16 lines with the whole text as one string, change
// notification and streaming, as the Unicode library's wide string list has
// them.
#pragma once
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class TStream;

class EStringListError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

namespace kov {
// Splits a text into lines at CR LF (one break), at CR, LF, vertical tab,
// form feed or NUL alone, and at U+2028 and U+2029. A break at the very end
// gives no extra empty line; an empty text gives no line.
std::vector<std::u16string> SplitWideLines(std::u16string_view text);
}  // namespace kov

class TWideStringList {
 public:
  TWideStringList() = default;
  virtual ~TWideStringList() = default;
  TWideStringList(const TWideStringList&) = delete;
  TWideStringList& operator=(const TWideStringList&) = delete;

  int Count() const { return static_cast<int>(lines_.size()); }
  bool Empty() const { return lines_.empty(); }
  // Indexes out of range raise EStringListError.
  const std::u16string& Get(int i) const;
  virtual void Put(int i, const std::u16string& s);
  // The index of the new line.
  virtual int Add(const std::u16string& s);
  // i may be Count (appends).
  virtual void Insert(int i, const std::u16string& s);
  virtual void Delete(int i);
  virtual void Clear();

  // Every line followed by CR LF, or (RunTogether) the lines without breaks.
  std::u16string Text() const;
  // Clears, then adds each line of kov::SplitWideLines(text).
  virtual void SetText(std::u16string_view text);

  // Reads the whole stream from its position: UTF-16 after a byte-order
  // mark (FF FE or FE FF), UTF-8 after EF BB BF, Windows-1252 otherwise.
  virtual void LoadFromStream(TStream& s);
  // Writes the lines, each followed by CR LF: UTF-16 little-endian after FF
  // FE when Unicode is set, else Windows-1252. True when it was written.
  virtual bool SaveToStream(TStream& s);

  // Saves as UTF-16.
  bool Unicode = false;
  // Text gives the lines without line breaks between them.
  bool RunTogether = false;

  // Raised after a change, unless updates are held.
  std::function<void(TWideStringList* sender)> OnChange;
  void BeginUpdate() { ++updateCount_; }
  // The last one raises OnChange.
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

 protected:
  void CheckIndex(int i, int limit) const;
  void Changed();

 private:
  std::vector<std::u16string> lines_;
  int updateCount_ = 0;
};
