#include "LauncherCommon/Base/ConfigFileLoader.h"

#include <cstdio>
#include <exception>
#include <ext/stdio_filebuf.h>
#include <istream>
#include <memory>
#include <share.h>
#include <system_error>

#include "LauncherCommon/Base/ConfigFileFormat.h"
#include "LauncherCommon/Common/AppConfigCrypto.h"
#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/StringUtils.h"

namespace launcher_common::Details {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Reads up to buffer.size() bytes through a binary stream that shares the file with other readers
// and writers, so a file another process holds open for writing is still read. False when the
// stream cannot be opened. A short read leaves the rest zero: the signature check rejects it.
bool ReadSharedFile(const std::filesystem::path& path, std::vector<std::uint8_t>& buffer)
{
    const std::unique_ptr<std::FILE, FileCloser> file(_wfsopen(path.c_str(), L"rb", _SH_DENYNO));
    if (!file) {
        return false;
    }
    __gnu_cxx::stdio_filebuf<char> streamBuffer(file.get(), std::ios::in | std::ios::binary);
    std::istream stream(&streamBuffer);
    stream.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    return true;
}

} // namespace

bool ConfigFileLoader::LoadConfig(std::vector<std::uint8_t>& plaintext, const std::filesystem::path& path)
{
    try {
        const std::string pathText = WideToUtf8(path.wstring());
        std::error_code error;
        const bool exists = std::filesystem::exists(path, error);
        if (error) {
            LOG_ERROR << "Failed to query file:" << pathText << ", error:" << error.message();
            return false;
        }
        if (!exists) {
            LOG_ERROR << "File not exists:" << pathText;
            return false;
        }
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        if (error) {
            LOG_ERROR << "Failed to query file size:" << pathText << ", error:" << error.message();
            return false;
        }
        if (size < kConfigFileMinSize) {
            LOG_ERROR << "File too small:" << pathText;
            return false;
        }
        if (size > kConfigFileMaxSize) {
            LOG_ERROR << "File too large:" << pathText;
            return false;
        }

        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size), 0);
        try {
            if (!ReadSharedFile(path, buffer)) {
                LOG_ERROR << "Failed to open file:" << pathText;
                return false;
            }
        } catch (const std::ios_base::failure& failure) {
            LOG_ERROR << "Failed to read file:" << pathText << ", error:" << failure.what();
            return false;
        }

        std::vector<std::uint8_t> decrypted;
        try {
            decrypted = DecryptAppConfig(buffer, kConfigAesKeyText, kConfigPublicKeyPem);
        } catch (const std::exception& failure) {
            // Only a file that carries a valid signature gets this far: a release tool wrote a
            // ciphertext that does not decrypt.
            LOG_ERROR << "Failed to decrypt file:" << pathText << ", error:" << failure.what();
            return false;
        }
        plaintext = std::move(decrypted);
        if (plaintext.empty()) {
            LOG_ERROR << "Empty app config data after dec:" << pathText;
            return false;
        }
        return true;
    } catch (const std::exception& failure) {
        // Exhausted memory or a path the file-system layer cannot take: a failed load, not a
        // failed start.
        LOG_ERROR << "Failed to load file:" << WideToUtf8(path.wstring()) << ", error:" << failure.what();
        return false;
    }
}

} // namespace launcher_common::Details
