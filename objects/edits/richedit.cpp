/*
 * Registers the RichEdit object and builds its rich edit control in place of the placeholder on
 * the first Cycle or Start. The file, line and modified calls do nothing, or give null or false,
 * until the control exists. The one stored setting is the ScrollBars byte, shown in the designer
 * as True or False.
 */
#include "objects/edits/richedit.h"

#include "objects/common/designtext.h"
#include "platform/system/files.h"
#include "platform/controls/forms.h"
#include "runtime/figures/screencontrols.h"
#include "runtime/screens/screenstream.h"

const ComponentClass kRichEditClass{"RichEdit", &NewComponent<RichEdit>};

void RegisterEditObjects() { RegisterObjectClass("RichEdit", "Rich", fkWindow, &kRichEditClass); }

void RichEdit::Cycle() {
  if (Unbuilt) Build();
}

void RichEdit::Start() {
  Component::Start();
  if (Unbuilt) Build();
  // The control is disabled whenever Start runs, even when Cycle built it earlier.
  if (edit_) edit_->SetEnabled(false);
}

void RichEdit::Build() {
  BuildControl(
      edit_, Unbuilt,
      [](TRichEdit& edit, TControl& figure) {
        edit.SetFillColor(figure.FillColor);
        edit.Font = figure.Font;
        edit.Color = figure.FillColor;
        edit.SetLineColor(figure.LineColor);
        // The border style is copied only from a TSimple placeholder; other figures leave the
        // edit's default.
        if (auto* frame = dynamic_cast<TSimple*>(&figure)) edit.BorderStyle = frame->BorderStyle;
      },
      [&](TRichEdit& edit) {
        edit.WantTabs = true;
        edit.HideSelection = false;
        if (ScrollBars) edit.ScrollBars = ssBoth;
      });
}

void RichEdit::LoadFromFile(std::string_view name) {
  if (edit_ && FileExists(name)) edit_->LoadFromFile(name);
}

void RichEdit::SaveToFile(std::string_view name) {
  if (edit_) edit_->SaveToFile(name);
}

TMemoLines* RichEdit::GetLines() { return edit_ ? &edit_->Lines : nullptr; }

bool RichEdit::GetModified() const { return edit_ && edit_->Modified; }

void RichEdit::Save(ScreenStream& stream) { stream.WriteByte(ScrollBars); }

void RichEdit::Load(ScreenStream& stream) {
  ScrollBars = stream.ReadByte();
  Component::Load(stream);
}

void RichEdit::GetProperty(int32_t index, std::string& caption, int32_t captionMax, std::string& value,
                           int32_t valueMax) {
  PutSingleProperty(index, "Scrollbars", TrueFalse(ScrollBars), caption, captionMax, value, valueMax);
}

void RichEdit::SetProperty(int32_t index, const std::string& value) {
  // Any text but exactly "True" turns scroll bars off, so "true" counts as off.
  if (index == 1) ScrollBars = value == "True";
}

void RichEdit::Choices() { SetChoiceList({"##1", "True", "False"}); }
