#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "LauncherCommon/Base/DeviceInfo.h"

namespace test_support {

// A WMI for the video-controller query that lists the controllers it is given, or fails one of
// the query's four steps with the HRESULT it is given. Each step checks the arguments the query
// passes and is noted by name; the query's COM objects are null throughout.
struct FakeWmi {
    HRESULT createResult = S_OK;
    HRESULT connectResult = S_OK;
    HRESULT blanketResult = S_OK;
    HRESULT queryResult = S_OK;
    // One entry per controller, in the order WMI lists them; nullopt for a controller whose
    // "Name" is null.
    std::vector<std::optional<std::wstring>> names;
    std::vector<std::string> steps;

    launcher_common::VideoControllerQueryCalls calls();

private:
    std::size_t listed_ = 0;
};

} // namespace test_support
