#pragma once

#include <string>

// Well-known paths of the process. Each is computed on the first call that succeeds and kept for
// the life of the process; an empty result means the computation failed and the next call tries
// again. Filling a cache is not locked: the first call of each function must not race another.

// Full path of the running executable, however long.
const std::wstring& GetModulePath();
// File name of the running executable, in UTF-8.
const std::string& GetModuleName();

// The process-wide application directory. The first call that yields a non-empty directory fixes
// it: a non-empty overrideUtf8 is taken as it is, empty text means the directory of the running
// executable. Every later call returns that first answer whatever it passes. An override that is
// not well-formed UTF-8 fixes nothing and gives empty text.
const std::wstring& GetApplicationDirectory(const std::string& overrideUtf8 = std::string());

// Shell folders, without a trailing separator; not created when missing.
const std::wstring& GetLocalAppDataDirectory();
const std::wstring& GetRoamingAppDataDirectory();
const std::wstring& GetCommonAppDataDirectory();
const std::wstring& GetProfileDirectory();
const std::wstring& GetProgramFilesX86Directory();
const std::wstring& GetStartupDirectory();

// The temporary directory with the trailing separator the platform gives it.
const std::wstring& GetTempDirectory();

// The full form of a path as the system resolves it (drive, current directory, "." and ".."),
// computed on every call; empty text when the system gives none.
std::wstring GetFullPath(const std::wstring& path);
