// One reader of outside data, fed one input. A refusal (an exception) is a
// normal outcome; only a crash, a hang or a runaway allocation is a finding.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

void FuzzOne(const uint8_t* data, size_t size);

// A private file holding the input, for readers that take a path; replaced on each call.
std::string FuzzInputFile(const uint8_t* data, size_t size, const char* name);
// The process's own private folder, removed when it ends normally.
const std::string& FuzzFolder();
