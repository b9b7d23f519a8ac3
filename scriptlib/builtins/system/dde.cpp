#include "scriptlib/builtins/system/dde.h"

#include <string>

namespace {

// The topic holds for one transaction only: it serves to open the
// conversation, and an open one is reused whatever a later call names.
class TopicForCall {
 public:
  TopicForCall(DdeConversation& dde, std::string_view topic) : dde_(dde) { dde_.SetTopic(std::string(topic)); }
  ~TopicForCall() { dde_.SetTopic(""); }
  TopicForCall(const TopicForCall&) = delete;
  TopicForCall& operator=(const TopicForCall&) = delete;

 private:
  DdeConversation& dde_;
};

void OpenDde(BuiltinCall& call) { ScriptDdeConversation().Init(std::string(call.Str(0)), true, "", ""); }
void CloseDde(BuiltinCall&) { ScriptDdeConversation().Done(); }

void DdeGetData(BuiltinCall& call) {
  DdeConversation& dde = ScriptDdeConversation();
  TopicForCall topic(dde, call.Str(0));
  call.ReturnString(dde.Request(std::string(call.Str(1))));
}

void DdeSendData(BuiltinCall& call) {
  DdeConversation& dde = ScriptDdeConversation();
  TopicForCall topic(dde, call.Str(0));
  call.ReturnBool(dde.Poke(std::string(call.Str(1)), std::string(call.Str(2))));
}

void DdeSendMacro(BuiltinCall& call) {
  DdeConversation& dde = ScriptDdeConversation();
  TopicForCall noTopic(dde, "");
  call.ReturnBool(dde.Execute(std::string(call.Str(0))));
}

const FigureBuiltinBody kBodies[] = {
    {"OPENDDE", OpenDde},         {"CLOSEDDE", CloseDde},         {"DDEGETDATA", DdeGetData},
    {"DDESENDDATA", DdeSendData}, {"DDESENDMACRO", DdeSendMacro},
};

}  // namespace

std::span<const FigureBuiltinBody> DdeBuiltinBodies() { return kBodies; }

DdeConversation& ScriptDdeConversation() {
  // Never destroyed: its end would reach the transport after that was gone.
  static DdeConversation* dde = new DdeConversation;
  return *dde;
}
