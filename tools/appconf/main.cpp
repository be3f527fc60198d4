// appconf: produces and inspects app.conf.dat.
//
//   appconf seal <config.json> <app.conf.dat> --private-key <private.pem>
//   appconf open <app.conf.dat> [--public-key <public.pem>] [--out <config.json>]
//
// seal encrypts the JSON text unchanged under the built-in AES key with a fresh IV and signs it with
// the PKCS#8 private key; open verifies with the given or the built-in public key and prints or
// writes the JSON. Exit code 0 on success, 1 on a failure, 2 on a usage error. A failure never
// leaves a partial or stale-looking output file behind.

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LauncherCommon/Base/ConfigFileFormat.h"
#include "LauncherCommon/Common/AppConfigCrypto.h"
#include "LauncherCommon/Common/AtomicFile.h"
#include "LauncherCommon/Common/Crypto.h"
#include "LauncherCommon/Common/StringUtils.h"

namespace {

using launcher_common::Details::kConfigAesKeyText;
using launcher_common::Details::kConfigFileMaxSize;
using launcher_common::Details::kConfigFileMinSize;
using launcher_common::Details::kConfigPublicKeyPem;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// A failure with the message the user sees.
struct Failure {
    std::string message;
};

struct Arguments {
    std::vector<std::wstring> positional;
    std::map<std::wstring, std::wstring> options;
};

std::string Utf8(const std::filesystem::path& path) { return WideToUtf8(path.wstring()); }

void PrintUsage()
{
    std::cerr << "usage:\n"
                 "  appconf seal <config.json> <app.conf.dat> --private-key <private.pem>\n"
                 "  appconf open <app.conf.dat> [--public-key <public.pem>] [--out <config.json>]\n";
}

// Options take one value each; anything else starting with "--" is a usage error.
std::optional<Arguments> ParseArguments(int argc, wchar_t** argv, const std::vector<std::wstring>& knownOptions)
{
    Arguments arguments;
    for (int i = 2; i < argc; ++i) {
        const std::wstring argument = argv[i];
        if (argument.rfind(L"--", 0) != 0) {
            arguments.positional.push_back(argument);
            continue;
        }
        if (std::find(knownOptions.begin(), knownOptions.end(), argument) == knownOptions.end() || i + 1 >= argc ||
            arguments.options.count(argument) != 0) {
            return std::nullopt;
        }
        arguments.options[argument] = argv[++i];
    }
    return arguments;
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path, const char* what)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        throw Failure{std::string("no ") + what + " file " + Utf8(path)};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        throw Failure{std::string("cannot open ") + what + " file " + Utf8(path)};
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes;
}

std::string ReadText(const std::filesystem::path& path, const char* what)
{
    const std::vector<uint8_t> bytes = ReadFile(path, what);
    return {bytes.begin(), bytes.end()};
}

// The output replaces its destination only once wholly written, so a failure leaves no partial
// file; only a destination that cannot be replaced (held open, linked) is rewritten in place.
void WriteOutput(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    if (!WriteFileAtomically(path.wstring(), std::string(bytes.begin(), bytes.end()))) {
        throw Failure{"cannot write " + Utf8(path) + " (error " + std::to_string(GetLastError()) + ")"};
    }
}

void WriteStdout(const std::vector<uint8_t>& bytes)
{
    // The JSON goes out byte for byte, without the C runtime's line-end translation.
    _setmode(_fileno(stdout), _O_BINARY);
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
        throw Failure{"cannot write the configuration to standard output"};
    }
}

int Seal(const Arguments& arguments)
{
    if (arguments.positional.size() != 2 || arguments.options.count(L"--private-key") == 0) {
        PrintUsage();
        return kExitUsage;
    }
    const std::filesystem::path input = arguments.positional[0];
    const std::filesystem::path output = arguments.positional[1];
    const std::filesystem::path keyPath = arguments.options.at(L"--private-key");

    const std::vector<uint8_t> plaintext = ReadFile(input, "configuration");
    // The program parses the configuration strictly as one JSON object; refuse anything it would reject.
    const nlohmann::json parsed = nlohmann::json::parse(plaintext.begin(), plaintext.end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        throw Failure{Utf8(input) + " is not a JSON object"};
    }
    const std::string privateKey = ReadText(keyPath, "private key");
    const std::vector<uint8_t> sealed = SealAppConfig(plaintext, kConfigAesKeyText, privateKey);
    if (sealed.empty()) {
        throw Failure{"cannot sign with " + Utf8(keyPath) + ": not an unencrypted PKCS#8 RSA-2048 private key PEM"};
    }
    if (sealed.size() > kConfigFileMaxSize) {
        throw Failure{Utf8(input) + " is too large: the sealed file would have " + std::to_string(sealed.size()) +
                      " bytes, the program reads at most " + std::to_string(kConfigFileMaxSize)};
    }
    WriteOutput(output, sealed);
    return 0;
}

int Open(const Arguments& arguments)
{
    if (arguments.positional.size() != 1) {
        PrintUsage();
        return kExitUsage;
    }
    const std::filesystem::path input = arguments.positional[0];
    std::string publicKey = kConfigPublicKeyPem;
    std::string keyName = "the built-in public key";
    if (arguments.options.count(L"--public-key") != 0) {
        const std::filesystem::path keyPath = arguments.options.at(L"--public-key");
        publicKey = ReadText(keyPath, "public key");
        keyName = Utf8(keyPath);
        // Encrypting a probe is the library's way to tell a usable public key from anything else.
        if (Crypto::RsaEncrypt(publicKey, std::string("probe")).empty()) {
            throw Failure{keyName + " is not an RSA public key PEM"};
        }
    }

    const std::vector<uint8_t> file = ReadFile(input, "configuration");
    if (file.size() < kConfigFileMinSize || file.size() > kConfigFileMaxSize) {
        throw Failure{Utf8(input) + " has " + std::to_string(file.size()) + " bytes; a configuration file has " +
                      std::to_string(kConfigFileMinSize) + " to " + std::to_string(kConfigFileMaxSize)};
    }
    std::vector<uint8_t> plaintext;
    try {
        plaintext = DecryptAppConfig(file, kConfigAesKeyText, publicKey);
    } catch (const std::exception& e) {
        throw Failure{"the signature of " + Utf8(input) + " verifies but it cannot be decrypted: " + e.what()};
    }
    if (plaintext.empty()) {
        const std::vector<uint8_t> signature(file.begin(), file.begin() + kAppConfigSignatureSize);
        if (!Crypto::RsaVerify(publicKey, signature, file.data() + kAppConfigSignatureSize,
                               file.size() - kAppConfigSignatureSize)) {
            throw Failure{"the signature of " + Utf8(input) + " does not verify with " + keyName};
        }
        throw Failure{Utf8(input) + " holds an empty configuration, which the program rejects"};
    }
    if (arguments.options.count(L"--out") != 0) {
        WriteOutput(arguments.options.at(L"--out"), plaintext);
    } else {
        WriteStdout(plaintext);
    }
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring command = argc >= 2 ? argv[1] : L"";
    try {
        if (command == L"seal") {
            const auto arguments = ParseArguments(argc, argv, {L"--private-key"});
            return arguments ? Seal(*arguments) : (PrintUsage(), kExitUsage);
        }
        if (command == L"open") {
            const auto arguments = ParseArguments(argc, argv, {L"--public-key", L"--out"});
            return arguments ? Open(*arguments) : (PrintUsage(), kExitUsage);
        }
    } catch (const Failure& failure) {
        std::cerr << "appconf: " << failure.message << "\n";
        return kExitFailure;
    } catch (const std::exception& e) {
        std::cerr << "appconf: " << e.what() << "\n";
        return kExitFailure;
    }
    PrintUsage();
    return kExitUsage;
}
