#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace test_support {

// A configuration that passes validation: every required App field set, production environment,
// not standalone. Tests change what they are about.
nlohmann::json ValidConfigJson();

// Encrypts the text and signs it with the private half of the key the build verifies with, into
// dir\app.conf.dat.
void WriteSealedConfig(const std::filesystem::path& dir, const std::string& plaintext);
// The sealed bytes alone, for tests that cut or change them.
std::string SealConfigText(const std::string& plaintext);
// A validly signed file around any initialisation vector and ciphertext, well-formed or not.
std::string SignConfigBody(const std::string& ivAndCiphertext);

// Writes the configuration into dir and publishes it through AppConfigManager::initialize, which
// also fixes the process's application directory at dir (the first such call in a process wins:
// every test runs in a process of its own). Fails the test when initialize returns false.
void PublishConfig(const std::filesystem::path& dir, const nlohmann::json& config);

} // namespace test_support
