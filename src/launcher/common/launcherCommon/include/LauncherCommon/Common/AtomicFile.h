#pragma once

#include <string>

// Gives the file at `path` exactly `bytes` as its contents, and keeps the file itself: its
// attributes, its security descriptor, its other hard links and a symbolic link that leads to it.
// The bytes go to a temporary file beside the target, which replaces the target only once it is
// wholly written and closed, so a crash or a full disk never leaves a truncated file. A file that
// has other names (a link, several hard links) or that cannot be replaced (held open without
// delete sharing, in a directory where no new file may be made) is rewritten in place instead:
// the space for the new text is claimed first and the old end is cut last. Creates the file when
// it does not exist. Returns false, with the thread's last-error code of the failed step, when the
// bytes could not be saved. No temporary file stays behind, unless the old file may have left its
// name and the bytes could be put neither at the name nor into a file another program made there
// meanwhile: the temporary file then keeps the only copy of them, and the result is false.
bool WriteFileAtomically(const std::wstring& path, const std::string& bytes);
