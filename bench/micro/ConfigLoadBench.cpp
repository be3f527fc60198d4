// Loading app.conf.dat at the loader's size limit: the whole configuration step against the
// libraries doing the unavoidable work on the same bytes.
#include <benchmark/benchmark.h>

#include <botan/base64.h>
#include <botan/cipher_mode.h>
#include <botan/data_src.h>
#include <botan/pubkey.h>
#include <botan/x509_key.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ConfigFixture.h"
#include "LauncherCommon/Base/AppConfigManager.h"
#include "LauncherCommon/Base/ConfigFileFormat.h"
#include "LauncherCommon/Common/AppConfigCrypto.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "TestSupport.h"

namespace {

// The ciphertext of a plaintext of 524,000 to 524,015 bytes fills the file to exactly the limit.
constexpr std::size_t kPlaintextSize = 524000;
static_assert(kAppConfigHeaderSize + (kPlaintextSize / 16 + 1) * 16 ==
              launcher_common::Details::kConfigFileMaxSize);

// A valid configuration carrying bulk the model does not map: many small objects, as a catalogue
// shipped inside the configuration would look, then one string member to reach the exact size.
std::string LargeConfigText()
{
    nlohmann::json config = test_support::ValidConfigJson();
    nlohmann::json& catalogue = config["Catalogue"];
    catalogue = nlohmann::json::array();
    for (int i = 0; config.dump().size() < kPlaintextSize - 200; ++i) {
        catalogue.push_back({{"id", i},
                             {"name", "component-" + std::to_string(i)},
                             {"enabled", i % 3 != 0},
                             {"weight", i * 0.25},
                             {"tags", {"core", "region-" + std::to_string(i % 7)}}});
    }
    config["Padding"] = "";
    config["Padding"] = std::string(kPlaintextSize - config.dump().size(), 'p');
    return config.dump();
}

// One directory with the sealed file for the whole process: the application directory is fixed
// by the first configuration load and cannot move afterwards.
const std::filesystem::path& ConfigDirectory()
{
    static const auto directory = [] {
        auto dir = std::make_unique<test_support::TempDir>();
        test_support::WriteSealedConfig(dir->path(), LargeConfigText());
        return dir;
    }();
    return directory->path();
}

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::filesystem::file_size(path)));
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void ConfigLoad_Launcher(benchmark::State& state)
{
    const std::string directory = WideToUtf8(ConfigDirectory().wstring());
    for (auto _ : state) {
        if (!launcher_common::AppConfigManager::initialize(directory)) {
            state.SkipWithError("the configuration did not load");
            return;
        }
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(
        ConfigDirectory() / launcher_common::Details::kConfigFileName));
}

// Read, verify, decrypt and parse with the libraries called directly; nothing is checked or mapped.
void ConfigLoad_Libraries(benchmark::State& state)
{
    const std::filesystem::path path = ConfigDirectory() / launcher_common::Details::kConfigFileName;
    for (auto _ : state) {
        const std::vector<std::uint8_t> file = ReadWholeFile(path);
        Botan::DataSource_Memory keySource(launcher_common::Details::kConfigPublicKeyPem);
        const std::unique_ptr<Botan::Public_Key> key = Botan::X509::load_key(keySource);
        Botan::PK_Verifier verifier(*key, "PKCS1v15(SHA-256)");
        if (!verifier.verify_message(file.data() + kAppConfigSignatureSize, file.size() - kAppConfigSignatureSize,
                                     file.data(), kAppConfigSignatureSize)) {
            state.SkipWithError("the signature did not verify");
            return;
        }
        auto cipher = Botan::Cipher_Mode::create_or_throw("AES-256/CBC", Botan::Cipher_Dir::Decryption);
        cipher->set_key(Botan::base64_decode(launcher_common::Details::kConfigAesKeyText));
        cipher->start(file.data() + kAppConfigSignatureSize, kAppConfigIvSize);
        Botan::secure_vector<std::uint8_t> plaintext(file.begin() + kAppConfigHeaderSize, file.end());
        cipher->finish(plaintext);
        nlohmann::json parsed = nlohmann::json::parse(plaintext.begin(), plaintext.end(), nullptr, false);
        benchmark::DoNotOptimize(parsed);
    }
}

} // namespace

BENCHMARK(ConfigLoad_Launcher)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ConfigLoad_Libraries)->Unit(benchmark::kMillisecond)->UseRealTime();
