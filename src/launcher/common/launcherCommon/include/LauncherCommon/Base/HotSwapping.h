#pragma once

#include <functional>
#include <string>

namespace launcher_common::HotSwapping {

// Moves the files that dir\app.replace.req.dat lists under "need_replace_file_list" from
// dir\temp\<name> onto dir\<name>, retrying failures in up to six passes, answers in
// dir\app.replace.resp.dat and deletes the request. Without a request, or with nothing to
// replace, nothing changes on disk. A name that would leave dir is never moved: it fails with
// ERROR_INVALID_NAME in every pass.
void MoveCoreComponentsIfNeeded(const std::string& dir);

// One file move with replacement of the target; false leaves the reason in the thread's
// last-error code.
using MoveFileFunction = std::function<bool(const std::wstring& source, const std::wstring& target)>;

// The same with the move supplied by the caller, so a test can make chosen attempts fail.
void MoveCoreComponentsIfNeeded(const std::string& dir, const MoveFileFunction& moveFile);

} // namespace launcher_common::HotSwapping
