#pragma once

#include <string>

// Replaces the file at `path` with exactly `bytes`, or leaves it untouched. The bytes go to a
// temporary file beside the target, which replaces the target only once it is wholly written
// and closed; a crash or a full disk therefore never leaves a truncated file. Creates the file
// when it does not exist. Returns false, with the thread's last-error code of the failed step
// and no temporary file left behind, when any step fails.
bool WriteFileAtomically(const std::wstring& path, const std::string& bytes);
