#include "LauncherCommon/Common/WinRegistry.h"

#include <algorithm>

#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/StringUtils.h"

namespace launcher_common {
namespace {

// Registry key names are at most 255 characters.
constexpr DWORD kKeyNameBufferChars = 256;
// Stand-ins when the key cannot tell how many sub-keys it has: enumerate until the system
// reports the end.
constexpr DWORD kUnknownSubKeyCount = 0xFFFFFFFF;
constexpr DWORD kUnknownLongestName = MAX_PATH;
// subKeys gives up after more unreadable entries than this.
constexpr unsigned kMaxSkippedSubKeys = 3;

REGSAM AccessMask(WinRegistryAccess access)
{
    REGSAM mask = 0;
    if (access & WinRegistry::Read) {
        mask |= KEY_READ;
    }
    if (access & WinRegistry::Write) {
        mask |= KEY_WRITE;
    }
    return mask;
}

bool IsText(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

bool IsMultiText(DWORD type)
{
    return type == REG_MULTI_SZ;
}

bool IsBinary(DWORD type)
{
    return type == REG_BINARY;
}

bool IsAnyType(DWORD)
{
    return true;
}

// With data == nullptr only the type and size are asked for.
LSTATUS QueryData(HKEY key, const std::wstring& name, DWORD& type, void* data, DWORD& size)
{
    return RegQueryValueExW(key, name.c_str(), nullptr, &type, static_cast<BYTE*>(data), &size);
}

LSTATUS SetData(HKEY key, const std::wstring& name, DWORD type, const void* data, DWORD size)
{
    return RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
}

// The text up to its first NUL, stored with one terminator.
LSTATUS SetText(HKEY key, const std::wstring& name, DWORD type, const std::wstring& text)
{
    const std::wstring head(text.c_str());
    return SetData(key, name, type, head.c_str(), static_cast<DWORD>((head.size() + 1) * sizeof(wchar_t)));
}

// The first of two reads: type and size only. ERROR_INVALID_DATA for a type `accepts` refuses.
LSTATUS QuerySize(HKEY key, const std::wstring& name, bool (*accepts)(DWORD), DWORD& type, DWORD& size)
{
    const LSTATUS status = QueryData(key, name, type, nullptr, size);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    return accepts(type) ? ERROR_SUCCESS : ERROR_INVALID_DATA;
}

// One read into a value of exactly sizeof(T) bytes of the given type.
template <typename T>
LSTATUS QueryFixed(HKEY key, const std::string& name, DWORD expectedType, T& value)
{
    T buffer{};
    DWORD type = REG_NONE;
    DWORD size = sizeof(buffer);
    const LSTATUS status = QueryData(key, Utf8ToWide(name), type, &buffer, size);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (type != expectedType || size != sizeof(buffer)) {
        return ERROR_INVALID_DATA;
    }
    value = buffer;
    return ERROR_SUCCESS;
}

// Two reads: type and size, then the data into `data` sized from the first. Each read must see a
// type that `accepts` allows. Once the first read succeeds, `type` holds the type it saw and
// `data` its size, also when the second read fails.
LSTATUS QueryBytes(HKEY key, const std::wstring& name, bool (*accepts)(DWORD), DWORD& type,
                   std::vector<std::uint8_t>& data)
{
    DWORD seen = REG_NONE;
    DWORD size = 0;
    LSTATUS status = QuerySize(key, name, accepts, seen, size);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    type = seen;
    data.resize(size);
    status = QueryData(key, name, seen, data.data(), size);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (!accepts(seen)) {
        return ERROR_INVALID_DATA;
    }
    type = seen;
    data.resize(size); // the value may have shrunk since the first read
    return ERROR_SUCCESS;
}

// The second read of a text value whose first read saw `size` bytes: only whole UTF-16 characters
// are asked for, so an odd size of 3 or more gets ERROR_MORE_DATA from the system, and a single
// byte, which holds no character, is invalid data.
LSTATUS QueryCharacters(HKEY key, const std::wstring& name, DWORD size, bool (*accepts)(DWORD),
                        std::wstring& chars)
{
    chars.assign(size / sizeof(wchar_t), L'\0');
    if (chars.empty()) {
        return ERROR_INVALID_DATA;
    }
    DWORD type = REG_NONE;
    DWORD bytes = static_cast<DWORD>(chars.size() * sizeof(wchar_t));
    const LSTATUS status = QueryData(key, name, type, chars.data(), bytes);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (!accepts(type) || bytes % sizeof(wchar_t) != 0) {
        return ERROR_INVALID_DATA;
    }
    chars.resize(bytes / sizeof(wchar_t));
    return ERROR_SUCCESS;
}

LSTATUS AnyTextSize(DWORD)
{
    return ERROR_SUCCESS;
}

LSTATUS MultiTextSize(DWORD size)
{
    if (size < sizeof(wchar_t)) {
        return ERROR_INVALID_DATA;
    }
    return size < 2 * sizeof(wchar_t) ? ERROR_INSUFFICIENT_BUFFER : ERROR_SUCCESS;
}

// Without its terminator the text may have been cut short: refuse rather than guess.
bool IsTerminatedText(const std::wstring& chars)
{
    return chars.empty() || chars.back() == L'\0';
}

// A list ends with two NULs (with one when the value shrank to a single character meanwhile).
bool IsTerminatedList(const std::wstring& chars)
{
    return !chars.empty() && chars.back() == L'\0' && (chars.size() < 2 || chars[chars.size() - 2] == L'\0');
}

// Two reads of a text value: `sizeStatus` vets the size the first one finds, `wellEnded` the
// characters the second one reads. The result is the text before the first NUL.
LSTATUS QueryText(HKEY key, const std::string& name, bool (*accepts)(DWORD), LSTATUS (*sizeStatus)(DWORD),
                  bool (*wellEnded)(const std::wstring&), std::string& text)
{
    const std::wstring wideName = Utf8ToWide(name);
    DWORD type = REG_NONE;
    DWORD size = 0;
    LSTATUS status = QuerySize(key, wideName, accepts, type, size);
    if (status == ERROR_SUCCESS) {
        status = sizeStatus(size);
    }
    std::wstring chars;
    if (status == ERROR_SUCCESS && size != 0) {
        status = QueryCharacters(key, wideName, size, accepts, chars);
    }
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (!wellEnded(chars)) {
        return ERROR_INVALID_DATA;
    }
    text = WideToUtf8(chars.c_str());
    return ERROR_SUCCESS;
}

LSTATUS DeleteKey(HKEY parent, const std::wstring& subKey)
{
    // An empty path would name `parent` itself, which a sub-key deletion must never remove.
    if (subKey.empty()) {
        return ERROR_INVALID_PARAMETER;
    }
    return RegDeleteKeyExW(parent, subKey.c_str(), 0, 0);
}

LSTATUS DeleteTree(HKEY parent, const std::wstring& subKey)
{
    if (subKey.empty()) {
        return ERROR_INVALID_PARAMETER;
    }
    HKEY opened = nullptr;
    const LSTATUS status = RegOpenKeyExW(parent, subKey.c_str(), 0, KEY_READ | KEY_WRITE, &opened);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    UniqueRegKey key(opened);
    for (;;) {
        wchar_t child[kKeyNameBufferChars] = {};
        DWORD length = kKeyNameBufferChars;
        if (RegEnumKeyExW(key.get(), 0, child, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break; // normally ERROR_NO_MORE_ITEMS: nothing left below
        }
        const LSTATUS childStatus = DeleteTree(key.get(), std::wstring(child, length));
        if (childStatus != ERROR_SUCCESS) {
            return childStatus;
        }
    }
    key.reset();
    return DeleteKey(parent, subKey);
}

} // namespace

LSTATUS WinRegistry::create(HKEY parent, const std::string& subKey, WinRegistryAccess access, bool isVolatile,
                            bool* isNewKey)
{
    if (isNewKey) {
        *isNewKey = false;
    }
    HKEY created = nullptr;
    DWORD disposition = 0;
    const LSTATUS status = RegCreateKeyExW(parent, Utf8ToWide(subKey).c_str(), 0, nullptr,
                                           isVolatile ? REG_OPTION_VOLATILE : REG_OPTION_NON_VOLATILE,
                                           AccessMask(access), nullptr, &created, &disposition);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (isNewKey) {
        *isNewKey = disposition == REG_CREATED_NEW_KEY;
    }
    return key_.reset(created);
}

LSTATUS WinRegistry::open(HKEY parent, const std::string& subKey, WinRegistryAccess access)
{
    HKEY opened = nullptr;
    const LSTATUS status = RegOpenKeyExW(parent, Utf8ToWide(subKey).c_str(), 0, AccessMask(access), &opened);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    return key_.reset(opened);
}

LSTATUS WinRegistry::close()
{
    return key_.reset();
}

LSTATUS WinRegistry::queryDWORDValue(const std::string& name, std::uint32_t& value) const
{
    return QueryFixed(key_.get(), name, REG_DWORD, value);
}

LSTATUS WinRegistry::queryQWORDValue(const std::string& name, std::uint64_t& value) const
{
    return QueryFixed(key_.get(), name, REG_QWORD, value);
}

LSTATUS WinRegistry::queryBinaryValue(const std::string& name, std::vector<std::uint8_t>& data) const
{
    DWORD type = REG_NONE;
    return QueryBytes(key_.get(), Utf8ToWide(name), IsBinary, type, data);
}

LSTATUS WinRegistry::queryValue(const std::string& name, DWORD& type, std::vector<std::uint8_t>& data) const
{
    return QueryBytes(key_.get(), Utf8ToWide(name), IsAnyType, type, data);
}

LSTATUS WinRegistry::queryStringValue(const std::string& name, std::string& text) const
{
    return QueryText(key_.get(), name, IsText, AnyTextSize, IsTerminatedText, text);
}

LSTATUS WinRegistry::queryMultiStringValue(const std::string& name, std::string& text) const
{
    return QueryText(key_.get(), name, IsMultiText, MultiTextSize, IsTerminatedList, text);
}

LSTATUS WinRegistry::setBinaryValue(const std::string& name, const void* data, DWORD size)
{
    return SetData(key_.get(), Utf8ToWide(name), REG_BINARY, data, size);
}

LSTATUS WinRegistry::setDWORDValue(const std::string& name, std::uint32_t value)
{
    return SetData(key_.get(), Utf8ToWide(name), REG_DWORD, &value, sizeof(value));
}

LSTATUS WinRegistry::setQWORDValue(const std::string& name, std::uint64_t value)
{
    return SetData(key_.get(), Utf8ToWide(name), REG_QWORD, &value, sizeof(value));
}

LSTATUS WinRegistry::setStringValue(const std::string& name, const std::string& text, DWORD type)
{
    // Any other type would store text under a type its readers decode differently.
    if (!IsText(type)) {
        return ERROR_INVALID_PARAMETER;
    }
    return SetText(key_.get(), Utf8ToWide(name), type, Utf8ToWide(text));
}

LSTATUS WinRegistry::setMultiStringValue(const std::string& name, const std::string& strings)
{
    // The list ends at the first empty string or at the end of the text, whichever comes first, so
    // a caller who forgot the final NUL still gets a well-formed value.
    const std::wstring wide = Utf8ToWide(strings);
    std::wstring data;
    std::size_t start = 0;
    while (start < wide.size()) {
        const std::size_t end = std::min(wide.find(L'\0', start), wide.size());
        if (end == start) {
            break;
        }
        data.append(wide, start, end - start);
        data.push_back(L'\0');
        start = end + 1;
    }
    // Windows wants two NULs even after an empty list; a single one would also be refused by
    // queryMultiStringValue, so the empty list could not be read back.
    if (data.empty()) {
        data.push_back(L'\0');
    }
    data.push_back(L'\0');
    return SetData(key_.get(), Utf8ToWide(name), REG_MULTI_SZ, data.c_str(),
                   static_cast<DWORD>(data.size() * sizeof(wchar_t)));
}

LSTATUS WinRegistry::setValue(const std::string& name, DWORD type, const void* data, DWORD size)
{
    return SetData(key_.get(), Utf8ToWide(name), type, data, size);
}

LSTATUS WinRegistry::setKeyValue(const std::string& subKey, const std::string& text, const std::string& name)
{
    WinRegistry sub;
    const LSTATUS status = sub.create(key_.get(), subKey, ReadWrite, false);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    const LSTATUS setStatus = sub.setStringValue(name, text);
    const LSTATUS closeStatus = sub.close();
    return setStatus != ERROR_SUCCESS ? setStatus : closeStatus;
}

LSTATUS WinRegistry::deleteValue(const std::string& name)
{
    return RegDeleteValueW(key_.get(), Utf8ToWide(name).c_str());
}

LSTATUS WinRegistry::deleteSubKey(const std::string& subKey)
{
    return DeleteKey(key_.get(), Utf8ToWide(subKey));
}

LSTATUS WinRegistry::recurseDeleteKey(const std::string& subKey)
{
    return DeleteTree(key_.get(), Utf8ToWide(subKey));
}

LSTATUS WinRegistry::flush()
{
    return RegFlushKey(key_.get());
}

std::vector<std::string> WinRegistry::subKeys() const
{
    return subKeys([](HKEY key, DWORD index, LPWSTR name, LPDWORD length) {
        return RegEnumKeyExW(key, index, name, length, nullptr, nullptr, nullptr, nullptr);
    });
}

std::vector<std::string> WinRegistry::subKeys(const EnumKeyFunction& enumKey) const
{
    std::vector<std::string> names;
    DWORD count = 0;
    DWORD longest = 0;
    const LSTATUS infoStatus = RegQueryInfoKeyW(key_.get(), nullptr, nullptr, nullptr, &count, &longest, nullptr,
                                                nullptr, nullptr, nullptr, nullptr, nullptr);
    if (infoStatus != ERROR_SUCCESS) {
        LOG_WARN << "Failed to get key info:" << infoStatus;
        count = kUnknownSubKeyCount;
        longest = kUnknownLongestName;
    }
    unsigned skipped = 0;
    for (DWORD index = 0; index < count; ++index) {
        std::wstring name(longest + 1, L'\0');
        DWORD length = static_cast<DWORD>(name.size());
        const LSTATUS status = enumKey(key_.get(), index, name.data(), &length);
        if (status == ERROR_SUCCESS) {
            name.resize(length);
            names.push_back(WideToUtf8(name));
            continue;
        }
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        // For instance ERROR_MORE_DATA when a longer name appeared since the count was taken.
        LOG_WARN << "Failed to enum sub key at:" << index << ", skip";
        if (++skipped > kMaxSkippedSubKeys) {
            LOG_ERROR << "Failed to enum sub key too many times, abort";
            break;
        }
    }
    return names;
}

} // namespace launcher_common
