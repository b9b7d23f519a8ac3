// The rich edit: a memo of wide text whose files are RTF or plain text. A
// file that starts with "{\rtf" is read as RTF, any other as Windows-1252
// text. Saving writes RTF to a name ending in ".rtf" and Windows-1252 text
// with CR LF to any other name, through a temporary file.
#pragma once
#include <string_view>

#include "platform/controls/memo.h"

class TRichEdit : public TCustomMemo {
 public:
  explicit TRichEdit(TComponent* owner) : TCustomMemo(owner) {}
  std::string ClassName() const override { return "TRichEdit"; }

  // The selection stays shown while another control has the focus.
  bool HideSelection = true;

  // False when the file cannot be read; the text is then unchanged.
  bool LoadFromFile(std::string_view name);
  // False when the file cannot be written; an old file is then kept.
  bool SaveToFile(std::string_view name) const;
};
