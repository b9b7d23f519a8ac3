#include "scriptlib/builtins/system/opc.h"

#include <string>

#include "scriptlib/builtins/services/opc_client.h"

namespace {

void ConnectBody(BuiltinCall& call) { call.ReturnString(OpcConnect(call.Str(0), call.Str(1), call.Int(2))); }
void CloseBody(BuiltinCall& call) { call.ReturnBool(OpcClose()); }
void ReadAsyncBody(BuiltinCall& call) { call.ReturnBool(OpcReadAsync(call.Str(0), call.Str(1))); }
void ReadSyncBody(BuiltinCall& call) { call.ReturnString(OpcReadSync(call.Str(0), call.Str(1))); }
void WriteSyncBody(BuiltinCall& call) { call.ReturnBool(OpcWriteSync(call.Str(0), call.Str(1))); }

const FigureBuiltinBody kBodies[] = {
    {"OPCCLIENTCONNECT", ConnectBody},     {"OPCCLIENTCLOSE", CloseBody},
    {"OPCCLIENTREADASYNC", ReadAsyncBody}, {"OPCCLIENTREADSYNC", ReadSyncBody},
    {"OPCCLIENTWRITESYNC", WriteSyncBody},
};

}  // namespace

std::span<const FigureBuiltinBody> OpcBuiltinBodies() { return kBodies; }
