#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The text of the start-up program's error box: "[stage-step]", then ":" and the system's text for
// errorCode when the system has one, then detail with no separator.
std::wstring ErrorBoxText(int stage, int step, std::uint32_t errorCode, const std::wstring& detail);

// Shows the error box for the thread's current last-error code (caption "ZEV.exe", error icon) and
// returns when the user has closed it.
void ShowErrorBox(int stage, int step, const std::wstring& detail);

// How a start-up step shows its error box; a test puts a recorder in ShowErrorBox's place.
using ShowErrorBoxFunction = std::function<void(int stage, int step, const std::wstring& detail)>;
