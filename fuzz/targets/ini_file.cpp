// The INI reader and the merge on any file: the file is read, some values are set (or the
// document cleared first), the document is saved into the file's layout and read back. What comes
// back is exactly the document that was saved: nothing lost, nothing invented.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzCheck.h"
#include "LauncherCommon/Common/IniFileReader.h"
#include "LauncherCommon/Common/IniFileWriter.h"

namespace {

// Names as the program spells them, the case and blanks that lookups ignore, and names with the
// dialect's own characters where it can spell them (a key cannot start with ";" or "[" or end
// with "\\", a section name cannot hold ";").
const char* const kSections[] = {"ZEV", "zev", " Zev ", "Other", "new section", "", "a]b", "[x", "x=y"};
const char* const kKeys[] = {"channel", "sub_channel", "CPS", " primary_game", "a=b", "new key", "", "=", "a;b", "x]", "\\x"};

const std::filesystem::path& FilePath()
{
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("launcher-fuzz-" + std::to_string(getpid()) + ".ini");
    return path;
}

void WriteFile(const std::string& bytes)
{
    std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(out.good());
}

IniData ReadFile()
{
    IniData document;
    FUZZ_CHECK(IniFileReader(FilePath().wstring(), false).read(document));
    return document;
}

// A value holds no line break or NUL (it would end its line), and is stored without the blanks
// around it.
std::string StorableValue(std::string value)
{
    std::erase_if(value, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    IniTrim(value);
    return value;
}

bool SameDocuments(const IniData& a, const IniData& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (const auto& [name, section] : a) {
        const IniSection* other = b.find(name);
        if (!other || other->size() != section.size()) {
            return false;
        }
        for (const auto& [key, value] : section) {
            const std::string* otherValue = other->find(key);
            if (!otherValue || *otherValue != value) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const bool pretty = in.ConsumeBool();
    const bool clearFirst = in.ConsumeIntegralInRange<int>(0, 7) == 0;
    WriteFile(in.ConsumeRandomLengthString(8192));

    IniData document = ReadFile();
    if (clearFirst) {
        document.clear();
    }
    while (in.remaining_bytes() > 0) {
        const char* section = in.PickValueInArray(kSections);
        const char* key = in.PickValueInArray(kKeys);
        document[section][key] = StorableValue(in.ConsumeRandomLengthString(64));
    }

    FUZZ_CHECK(IniFileWriter(FilePath().wstring(), pretty).write(document));
    FUZZ_CHECK(SameDocuments(ReadFile(), document));
    return 0;
}
