/*
 * Tests the configuration loader by writing bytes to app.conf.dat in a temporary directory,
 * calling LoadConfig through the fixture's load(), and checking the result, the output vector and
 * the single log line captured for the call. Sealed and signed files come from test-support
 * helpers, so a test can build a valid file, a tampered copy, or a correctly signed body that
 * fails to decrypt. The output vector is preset to a two-byte marker. A test can then tell whether
 * the loader never touched it, as on size, open and decrypt failures, or left it empty, as on a
 * rejected signature or empty plaintext.
 */
#include "LauncherCommon/Base/ConfigFileLoader.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <botan/cipher_mode.h>

#include "ConfigFixture.h"
#include "LauncherCommon/Base/ConfigFileFormat.h"
#include "LauncherCommon/Common/Crypto.h"
#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "LauncherCommon/Common/UniqueHandle.h"
#include "RecordingLogHandler.h"
#include "TestSupport.h"

using launcher_common::Details::ConfigFileLoader;
using test_support::LogRecord;

namespace {

// Marker for the output vector: finding it unchanged after a call proves the loader never wrote to
// the vector.
const std::vector<uint8_t> kUntouched = {0xAA, 0xBB};

class ConfigFileLoaderTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return dir_ / L"app.conf.dat"; }
    std::string filePathUtf8() const { return WideToUtf8(file().wstring()); }

    void write(const std::string& bytes) const { test_support::WriteFileBytes(file(), bytes); }

    // Loads into a vector that starts with kUntouched and gives the result.
    bool load()
    {
        // Reset before every call, so each loop iteration starts from the marker and a fresh log
        // capture holding only the loader's own lines.
        output_ = kUntouched;
        logs_ = test_support::RecordLogs();
        return ConfigFileLoader::LoadConfig(output_, file());
    }

    // The loader's one error line.
    void expectOnlyError(const std::string& message) const
    {
        // ASSERT here leaves only this helper when the count differs; the checks after it pin the
        // exact text, the Error level, the qualified function name and the bare source file name.
        ASSERT_EQ(logs_->size(), 1u);
        const LogRecord& record = logs_->front();
        EXPECT_EQ(record.message, message);
        EXPECT_EQ(record.level, LogLevel::Error);
        EXPECT_EQ(record.function, "launcher_common::Details::ConfigFileLoader::LoadConfig");
        EXPECT_EQ(record.fileName, "ConfigFileLoader.cpp");
    }

    test_support::TempDir dir_;
    std::vector<uint8_t> output_;
    std::shared_ptr<std::vector<LogRecord>> logs_;
};

std::string Text(const std::vector<uint8_t>& bytes)
{
    return {bytes.begin(), bytes.end()};
}

} // namespace

TEST_F(ConfigFileLoaderTest, SealedFileGivesItsPlaintext)
{
    write(test_support::SealConfigText("{\"App\":{}}"));
    ASSERT_TRUE(load());
    EXPECT_EQ(Text(output_), "{\"App\":{}}");
    EXPECT_TRUE(logs_->empty());
}

TEST_F(ConfigFileLoaderTest, SizeLimitsAreCheckedBeforeReading)
{
    // 272 bytes or fewer cannot hold a cipher block; 273 bytes goes on to the signature check.
    const struct {
        std::size_t size;
        std::string prefix;
    } cases[] = {
        {0, "File too small:"},
        {272, "File too small:"},
        {273, "Empty app config data after dec:"},
        {524289, "File too large:"},
    };
    // Each case writes a file of exactly that size; 524,289 is one byte past the 272 + 524,016 =
    // 524,288-byte maximum that the next test reaches exactly.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // One repeated byte never forms a signed file, so a size between the limits always ends at
        // the signature check.
        write(std::string(c.size, '\x5A'));
        EXPECT_FALSE(load());
        expectOnlyError(c.prefix + filePathUtf8());
        // Size rejections happen before the vector is touched, while the signature failure leaves
        // it empty.
        if (c.prefix == "File too small:" || c.prefix == "File too large:") {
            EXPECT_EQ(output_, kUntouched);
        } else {
            EXPECT_TRUE(output_.empty());
        }
    }
}

TEST_F(ConfigFileLoaderTest, FileOfTheLargestAcceptedSizeLoads)
{
    // 272 header bytes and 524,016 bytes of ciphertext: a plaintext of 524,000 to 524,015 bytes.
    const std::string plaintext = "\"" + std::string(524008, 'x') + "\"";
    // The plaintext is 524,008 + 2 = 524,010 bytes; padding rounds it up to 32,751 blocks of 16,
    // or 524,016 bytes, which with the 272-byte header is exactly the limit.
    const std::string sealed = test_support::SealConfigText(plaintext);
    ASSERT_EQ(sealed.size(), launcher_common::Details::kConfigFileMaxSize);
    write(sealed);
    ASSERT_TRUE(load());
    EXPECT_EQ(Text(output_), plaintext);
}

TEST_F(ConfigFileLoaderTest, MissingFileIsNamedInUtf8)
{
    // The directory does not exist and has non-ASCII names, so the logged path must be the UTF-8
    // form of the wide path.
    const std::filesystem::path missing = dir_ / L"\u00e9t\u00e9 \u914d\u7f6e" / L"app.conf.dat";
    output_ = kUntouched;
    logs_ = test_support::RecordLogs();
    EXPECT_FALSE(ConfigFileLoader::LoadConfig(output_, missing));
    expectOnlyError("File not exists:" + WideToUtf8(missing.wstring()));
    EXPECT_NE(logs_->front().message.find("\xC3\xA9t\xC3\xA9 \xE9\x85\x8D\xE7\xBD\xAE"), std::string::npos);
    EXPECT_EQ(output_, kUntouched);
}

TEST_F(ConfigFileLoaderTest, AnyChangedByteRejectsTheFile)
{
    const std::string sealed = test_support::SealConfigText("{\"App\":{\"Region\":\"eu\"}}");
    // The offsets sit on both sides of 255/256 and 271/272, the edges inside the 272-byte header,
    // plus the first and last bytes of the file.
    for (std::size_t offset : {std::size_t{0}, std::size_t{255}, std::size_t{256}, std::size_t{271},
                               std::size_t{272}, sealed.size() - 1}) {
        SCOPED_TRACE(offset);
        std::string changed = sealed;
        // XOR with 0x01 always changes the byte, and each change must be caught before decryption,
        // giving the signature message.
        changed[offset] = static_cast<char>(changed[offset] ^ 0x01);
        write(changed);
        EXPECT_FALSE(load());
        expectOnlyError("Empty app config data after dec:" + filePathUtf8());
        EXPECT_TRUE(output_.empty());
    }
}

TEST_F(ConfigFileLoaderTest, EmptyPlaintextReadsLikeARejectedSignature)
{
    // An empty plaintext still seals and signs correctly, but the loader logs it with the same
    // message as a bad signature, so the two cannot be told apart by log.
    write(test_support::SealConfigText(""));
    EXPECT_FALSE(load());
    expectOnlyError("Empty app config data after dec:" + filePathUtf8());
    EXPECT_TRUE(output_.empty());
}

TEST_F(ConfigFileLoaderTest, SignedFileThatDoesNotDecryptIsAFailedLoadNotAnException)
{
    // One whole block whose last plaintext byte is zero: never valid padding.
    const std::vector<uint8_t> iv(16, 0x42);
    // Encrypting without padding under the embedded key gives a block that the loader's padded
    // decryption rejects after the signature check has passed.
    auto raw = Botan::Cipher_Mode::create_or_throw("AES-256/CBC/NoPadding", Botan::Cipher_Dir::Encryption);
    raw->set_key(Crypto::Base64Decode(launcher_common::Details::kConfigAesKeyText));
    raw->start(iv);
    Botan::secure_vector<uint8_t> block(16, 0);
    raw->finish(block);
    const std::string badPadding = std::string(iv.begin(), iv.end()) + std::string(block.begin(), block.end());
    // A ciphertext that is no whole number of blocks.
    const std::string partialBlock = std::string(iv.begin(), iv.end()) + "\x17";

    for (const std::string& body : {badPadding, partialBlock}) {
        // The body is signed as given, so the signature passes and the failure comes from
        // decryption; the loader must turn the thrown error into one log line and keep the marker.
        write(test_support::SignConfigBody(body));
        EXPECT_FALSE(load());
        ASSERT_EQ(logs_->size(), 1u);
        // rfind at position 0 is a prefix test; the text after "error:" comes from the crypto
        // library and is not pinned.
        EXPECT_EQ(logs_->front().message.rfind("Failed to decrypt file:" + filePathUtf8() + ", error:", 0), 0u)
            << logs_->front().message;
        EXPECT_EQ(output_, kUntouched);
    }
}

TEST_F(ConfigFileLoaderTest, FileHeldOpenForWritingIsStillRead)
{
    write(test_support::SealConfigText("{}"));
    // Under Windows sharing rules, the loader's open can succeed while this write handle exists
    // only if it allows FILE_SHARE_WRITE.
    const launcher_common::UniqueHandle writer(CreateFileW(file().c_str(), GENERIC_WRITE,
                                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer.valid()) << test_support::Win32ErrorText(GetLastError());
    ASSERT_TRUE(load());
    EXPECT_EQ(Text(output_), "{}");
}

// A file held without sharing cannot be read. One too large to accept is turned down by its size
// all the same: the upper limit bounds the buffer before anything is read.
TEST_F(ConfigFileLoaderTest, FileHeldWithoutSharingCannotBeOpened)
{
    const struct {
        const char* what;
        std::string bytes;
        const char* prefix;
    } cases[] = {
        {"sealed", test_support::SealConfigText("{}"), "Failed to open file:"},
        {"too large", std::string(launcher_common::Details::kConfigFileMaxSize + 1, '\x5A'), "File too large:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write(c.bytes);
        // Share mode 0 makes every other open of the file fail while holder lives; the handle
        // closes at the end of each iteration, before the next write.
        const launcher_common::UniqueHandle holder(CreateFileW(file().c_str(), GENERIC_READ, 0, nullptr,
                                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(holder.valid()) << test_support::Win32ErrorText(GetLastError());
        EXPECT_FALSE(load());
        expectOnlyError(c.prefix + filePathUtf8());
        EXPECT_EQ(output_, kUntouched);
    }
}

TEST_F(ConfigFileLoaderTest, DirectoryInPlaceOfTheFileCannotBeOpened)
{
    // Only the count of log lines and the marker are checked, so any one message is accepted here.
    std::filesystem::create_directory(file());
    EXPECT_FALSE(load());
    ASSERT_EQ(logs_->size(), 1u);
    EXPECT_EQ(output_, kUntouched);
}
