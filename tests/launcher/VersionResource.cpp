#include "VersionResource.h"

#include <windows.h>

#include <cstring>
#include <vector>

bool WriteVersionResourceWithoutFixedInfo(const std::filesystem::path& path)
{
    // The root block alone: its length, a value length of 0, type 0 and the key
    // "VS_VERSION_INFO" with its terminating zero, padded to a 32-bit boundary.
    constexpr wchar_t key[] = L"VS_VERSION_INFO";
    constexpr WORD headerBytes = 3 * sizeof(WORD) + sizeof(key);
    constexpr WORD blockBytes = (headerBytes + 3) & ~3;
    std::vector<BYTE> block(blockBytes, 0);
    const WORD header[] = {blockBytes, 0, 0};
    std::memcpy(block.data(), header, sizeof(header));
    std::memcpy(block.data() + sizeof(header), key, sizeof(key));

    HANDLE update = BeginUpdateResourceW(path.c_str(), TRUE);
    if (update == nullptr) {
        return false;
    }
    const bool added = UpdateResourceW(update, RT_VERSION, MAKEINTRESOURCEW(VS_VERSION_INFO),
                                       MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), block.data(), blockBytes);
    // Ending the update also releases its handle; a failed add discards the whole update.
    return EndUpdateResourceW(update, !added) && added;
}
