#pragma once

#include <cstddef>
#include <string>

// What became of one rotation of a log file.
struct LogRotation {
    bool rotated = false;
    // When not rotated: the file that could not be moved and the system's error code.
    std::wstring refusedFile;
    unsigned long error = 0;
};

// Moves path to its first backup and each backup one place up, the last one dropped, with the
// backup names of spdlog's rotating sink (launcher.1.log, launcher.2.log). Nothing is moved
// unless every file to move can be: a file another program holds open without delete sharing
// keeps every file where it is. The caller holds the file's lock; its own handle on the file
// shares deletion.
LogRotation RotateLogFiles(const std::wstring& path, std::size_t maxBackups);
