#include "LauncherCommon/Base/HotSwapping.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "LauncherCommon/Base/HotSwappingRecords.h"
#include "LauncherCommon/Common/Clock.h"
#include "LauncherCommon/Common/Json.h"
#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "LauncherCommon/Common/UniqueHandle.h"
#include "LauncherCommon/Common/Win32Error.h"

namespace {

constexpr int MaxPasses = 6;
constexpr DWORD ReadChunkBytes = 4095;

std::string Win32ErrorUtf8(DWORD code)
{
    return WideToUtf8(FormatWin32Error(code));
}

// The file's bytes; "" when it cannot be opened. A chunk is taken up to its first zero byte.
std::string ReadTextFile(const std::wstring& path)
{
    launcher_common::UniqueHandle file(
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        // Taken before the path is converted for the line: the conversion is a system call too.
        const DWORD error = GetLastError();
        LOG_INFO << "Failed to open file: " << path << ". Error code: " << Win32ErrorUtf8(error);
        return {};
    }
    std::string text;
    std::vector<char> buffer(ReadChunkBytes + 1, '\0');
    DWORD read = 0;
    while (ReadFile(file.get(), buffer.data(), ReadChunkBytes, &read, nullptr) && read > 0) {
        text += buffer.data();
        std::fill(buffer.begin(), buffer.end(), '\0');
    }
    return text;
}

bool WriteTextToFile(const std::string& path, const std::string& text)
{
    launcher_common::UniqueHandle file(CreateFileW(Utf8ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        LOG_INFO << "Failed to open or create file. Error code: " << Win32ErrorUtf8(GetLastError());
        return false;
    }
    const DWORD length = static_cast<DWORD>(text.size());
    DWORD written = 0;
    if (!WriteFile(file.get(), text.data(), length, &written, nullptr)) {
        LOG_INFO << "Failed to write to file. Error code: " << Win32ErrorUtf8(GetLastError());
        return false;
    }
    if (written != length) {
        LOG_INFO << "Incomplete write. Expected " << text.size() << " bytes, but wrote " << written << " bytes.";
        return false;
    }
    file.reset();
    LOG_INFO << "Successfully wrote to file: " << path;
    return true;
}

// Creates every missing level of path; true when all of them exist afterwards.
bool CreateFullPath(const std::string& path)
{
    std::size_t position = 0;
    for (;;) {
        const std::size_t separator = path.find_first_of("\\/", position);
        if (separator == std::string::npos) {
            break;
        }
        const std::string prefix = path.substr(0, separator);
        position = separator + 1;
        // An empty prefix or a lone backslash is the root of a rooted or UNC path.
        if (prefix.empty() || prefix == "\\") {
            continue;
        }
        if (!CreateDirectoryW(Utf8ToWide(prefix).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            LOG_ERROR << "Failed to create directory: " << prefix << " Error: " << Win32ErrorUtf8(GetLastError());
            return false;
        }
    }
    if (!CreateDirectoryW(Utf8ToWide(path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        LOG_ERROR << "Failed to create final directory: " << path << " Error: " << Win32ErrorUtf8(GetLastError());
        return false;
    }
    return true;
}

// Makes the directory that will hold filePath; the caller's move shows whether that worked.
void EnsureDirectoryForFile(const std::string& filePath)
{
    const std::size_t separator = filePath.find_last_of("\\/");
    if (separator == std::string::npos) {
        LOG_ERROR << "Invalid file path: " << filePath;
        return;
    }
    const std::string directory = filePath.substr(0, separator);
    const DWORD attributes = GetFileAttributesW(Utf8ToWide(directory).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        LOG_TRACE << "Directory already exists: " << directory;
        return;
    }
    LOG_TRACE << "Creating directory: " << directory;
    if (CreateFullPath(directory)) {
        LOG_TRACE << "Successfully created directory: " << directory;
    } else {
        LOG_TRACE << "Failed to create directory: " << directory;
    }
}

} // namespace

namespace launcher_common::HotSwapping {

namespace {

bool MoveWithReplacement(const std::wstring& source, const std::wstring& target)
{
    return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

// ERROR_SUCCESS when the item's file was moved into place, else the code of the failure.
DWORD MoveItem(const ReplaceFileItem& item, const std::string& source, const std::string& target,
               const MoveFileFunction& moveFile)
{
    if (!IsNameInsideDirectory(item.name)) {
        // A name that leaves the directory would let a request overwrite any file the user can
        // write; it is refused like a failed move, and no directory is made for it.
        return ERROR_INVALID_NAME;
    }
    EnsureDirectoryForFile(target);
    return moveFile(Utf8ToWide(source), Utf8ToWide(target)) ? ERROR_SUCCESS : GetLastError();
}

void RecordFailure(const ReplaceFileItem& item, DWORD code, ReplaceResponse& response)
{
    response.reportData.result = 1;
    response.reportData.failCode = std::to_string(code);
    response.failed_replace_file_list.push_back(
        {item.name, item.download_url, item.md5, static_cast<std::int32_t>(code), Win32ErrorUtf8(code)});
}

ReplaceResponse StartResponse(const ReplaceRequest& request)
{
    ReplaceResponse response;
    response.reportData.result = 0;
    response.reportData.begin_ts_ms = std::to_string(CurrentTimeMs());
    response.id = request.id;
    response.file_list = request.file_list;
    response.gameBiz = request.gameBiz;
    response.have_replacement = true;
    response.need_replace_file_list = request.need_replace_file_list;
    return response;
}

} // namespace

void MoveCoreComponentsIfNeeded(const std::string& dir)
{
    MoveCoreComponentsIfNeeded(dir, MoveWithReplacement);
}

void MoveCoreComponentsIfNeeded(const std::string& dir, const MoveFileFunction& moveFile)
{
    const std::string requestPath = dir + "\\app.replace.req.dat";
    const std::string text = ReadTextFile(Utf8ToWide(requestPath));
    if (text.empty()) {
        LOG_INFO << "not need to replace core file";
        return;
    }
    ReplaceRequest request;
    from_json(Json::Safe::sparse(text), request);
    if (request.need_replace_file_list.empty()) {
        LOG_INFO << "not need to replace core file. " << text;
        return;
    }

    ReplaceResponse response = StartResponse(request);
    std::vector<ReplaceFileItem> pending = request.need_replace_file_list;
    // The passes follow each other at once: a file that is briefly busy gets several chances.
    for (int pass = 0; pass < MaxPasses && !pending.empty(); ++pass) {
        response.reportData.result = 0;
        response.reportData.failCode.clear();
        response.failed_replace_file_list.clear();
        std::vector<ReplaceFileItem> stillPending;
        for (const auto& item : pending) {
            const std::string source = dir + "\\temp\\" + item.name;
            const std::string target = dir + "\\" + item.name;
            const DWORD code = MoveItem(item, source, target, moveFile);
            if (code == ERROR_SUCCESS) {
                continue;
            }
            stillPending.push_back(item);
            RecordFailure(item, code, response);
            LOG_ERROR << "[" << pass << "] move " << source << " to " << target
                      << " failed: " << response.failed_replace_file_list.back().fail_msg;
        }
        pending = std::move(stillPending);
    }
    response.reportData.end_ts_ms = std::to_string(CurrentTimeMs());

    const nlohmann::json responseJson = response;
    const std::string responseText = Json::Safe(responseJson).sdump();
    if (pending.empty()) {
        LOG_INFO << "replace file success: " << responseText;
    } else {
        LOG_ERROR << "replace file failed: " << responseText;
    }
    WriteTextToFile(dir + "\\app.replace.resp.dat", responseText);
    // The request is answered either way; leaving it would repeat the same moves on every start.
    DeleteFileW(Utf8ToWide(requestPath).c_str());
}

} // namespace launcher_common::HotSwapping
