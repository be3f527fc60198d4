#pragma once

#include <string>

// Gives the file at `path` exactly `bytes` as its contents, and keeps the file itself: its
// attributes, its permissions, its other hard links and a symbolic link that leads to it (the
// file the link leads to is saved). The bytes go to a temporary file beside the target, which
// takes the target's name only once it is wholly written and on disk, in one rename: whenever the
// process ends, the name leads to the old file or the new one, never to a part of one or to
// nothing. A file that cannot be replaced so (held open by another program, several hard links,
// permissions of its own that a new file there would not get, a directory where no new file may
// be made) is rewritten in place instead: a longer text claims its space first, a shorter one is
// written padded with NUL bytes to the old length and cut last, so a process that ends midway
// leaves the old text followed by NULs or the new one followed by NULs, never a mix (the INI
// reader drops NUL bytes). Creates the file when it does not exist. Returns false, with the
// thread's last-error code of the failed step, when the bytes could not be saved; the file at the
// name then holds its old bytes, unless it could only be written in place and the system refused
// the write midway. Temporary files that saves which never ended left beside the target are
// removed; none of this save's own stays behind.
bool WriteFileAtomically(const std::wstring& path, const std::string& bytes);
