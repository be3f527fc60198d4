/*
 * Tests device-information helpers through their testing entry points and the call seams they
 * accept. The helpers cover the disk space of a path's volume, a drive's storage type from its bus
 * type and seek-penalty descriptors, the per-drive cache over that type, the graphics adapter name
 * read over WMI, and the processor name. A lambda stands in for GetDiskFreeSpaceExW, FakeDevice
 * for CreateFile and DeviceIoControl, and FakeWmi for the WMI steps. test_support::RecordLogs
 * captures log records, which are compared as formatted lines. Calls without a seam run against
 * the real system, and the tests' comments expect Wine there: one VideoController1 and a SCSI
 * volume bus.
 */
#include "LauncherCommon/Base/DeviceInfo.h"

#include <windows.h>
#include <objbase.h>
#include <winioctl.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FakeWmi.h"
#include "LauncherCommon/Base/DataUploadReportModel.h"
#include "LauncherCommon/Base/StorageType.h"
#include "LauncherCommon/Common/Json.h"
#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "LauncherCommon/Common/WinRegistry.h"
#include "RecordingLogHandler.h"

using launcher_common::StorageQueryCalls;
using launcher_common::StorageType;
using test_support::FakeWmi;
using test_support::RecordLines;

namespace {

// Function names as the log records carry them; functions in an anonymous namespace appear with
// "(anonymous namespace)" in the name.
const std::string kDiskSpace = "launcher_common::(anonymous namespace)::GetDiskSpaceInfo";
const std::string kDiskType = "launcher_common::(anonymous namespace)::GetDiskType";
const std::string kStorageType = "launcher_common::(anonymous namespace)::GetStorageDeviceType";
const std::string kGpu = "launcher_common::(anonymous namespace)::GetGPUInfo";

// Builds a line in the shape RecordLines gives: for example, Line(2, kGpu, "x") gives "2
// launcher_common::(anonymous namespace)::GetGPUInfo: x".
std::string Line(int level, const std::string& function, const std::string& message)
{
    return std::to_string(level) + " " + function + ": " + message;
}

} // namespace

// ---- disk space ----

TEST(DiskSpaceInfoTest, AsksForTheVolumeOfTheRootOfThePath)
{
    ULARGE_INTEGER available{}, total{}, free{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(L"C:\\", &available, &total, &free));
    const auto records = test_support::RecordLogs();

    // A path deep inside the volume must give the same total as its root.
    const auto [totalBytes, freeBytes] = launcher_common::GetDiskSpaceInfoForTesting("C:\\Program Files\\x");
    EXPECT_EQ(totalBytes, total.QuadPart);
    EXPECT_GT(freeBytes, 0u);
    EXPECT_LE(freeBytes, totalBytes);
    // A missing directory on the volume makes no difference: only the root is asked about.
    EXPECT_EQ(launcher_common::GetDiskSpaceInfoForTesting("c:/no/such/dir").first, total.QuadPart);
    // A successful query logs nothing.
    EXPECT_TRUE(records->empty()) << ::testing::PrintToString(RecordLines(*records));
}

TEST(DiskSpaceInfoTest, FreeSpaceIsAllTheVolumeHasFreeNotWhatTheCallerMayUse)
{
    // Wine answers the same for both; a quota on Windows leaves the caller less.
    std::vector<std::wstring> roots;
    // The fake gives the caller 3 GiB (3221225472 bytes) but the volume 7 GiB free. The helper
    // must report 7 GiB, which is totalFree, not the caller's share.
    const auto [totalBytes, freeBytes] = launcher_common::GetDiskSpaceInfoForTesting(
        "D:\\games\\zev", [&roots](LPCWSTR root, PULARGE_INTEGER availableToCaller, PULARGE_INTEGER total,
                                   PULARGE_INTEGER totalFree) {
            roots.push_back(root);
            availableToCaller->QuadPart = 3ull << 30;
            total->QuadPart = 500ull << 30;
            totalFree->QuadPart = 7ull << 30;
            return TRUE;
        });
    // Only the root, D:\, reaches the call, not the full path.
    EXPECT_EQ(roots, std::vector<std::wstring>{L"D:\\"});
    EXPECT_EQ(totalBytes, 500ull << 30);
    EXPECT_EQ(freeBytes, 7ull << 30);
}

TEST(DiskSpaceInfoTest, GivesZeroForPathsWithoutAnAnswer)
{
    struct Case {
        std::string path;
        int level; // of the one log line; -1 for none
        std::string message; // a regular expression
    } cases[] = {
        {"", -1, ""},
        {"relative\\dir", LogLevel::Warn, R"(No drive or share in the path, no volume to ask about: relative\\dir)"},
        {"\\rooted\\without\\drive", LogLevel::Warn,
         R"(No drive or share in the path, no volume to ask about: \\rooted\\without\\drive)"},
        {"C:\\bad\xFF" "utf8", LogLevel::Error, "Invalid path: C:\\\\bad\xFF" "utf8, error:ill-formed UTF-8"},
        // Wine has no drive Q: in the test prefix: the system's error code in hex, no leading zeros.
        {"Q:\\x", LogLevel::Warn, R"(GetDiskFreeSpaceExW failed\. Err code = 0x[1-9a-f][0-9a-f]*)"},
    };
    // Each path gives zero for both sizes with at most one log line, and the empty path gives no
    // line at all.
    for (const Case& c : cases) {
        const auto records = test_support::RecordLogs();
        const auto space = launcher_common::GetDiskSpaceInfoForTesting(c.path);
        EXPECT_EQ(space.first, 0u) << c.path;
        EXPECT_EQ(space.second, 0u) << c.path;
        if (c.level < 0) {
            EXPECT_TRUE(records->empty()) << c.path;
            continue;
        }
        ASSERT_EQ(records->size(), 1u) << c.path << ::testing::PrintToString(RecordLines(*records));
        const test_support::LogRecord& record = (*records)[0];
        EXPECT_EQ(record.level, c.level) << c.path;
        EXPECT_EQ(record.function, kDiskSpace);
        EXPECT_EQ(record.fileName, "DataUploadReportModel.cpp");
        EXPECT_TRUE(std::regex_match(record.message, std::regex(c.message))) << record.message;
    }
}

// ---- storage type: descriptor rules ----

TEST(StorageTypeTest, BusTypesGiveTheirCodes)
{
    struct Case {
        std::uint32_t busType;
        std::optional<bool> seekPenalty;
        int code;
    } cases[] = {
        {7, std::nullopt, StorageType::Usb},        {10, std::nullopt, StorageType::SolidState},
        {17, std::nullopt, StorageType::SolidState}, {3, true, StorageType::Rotating},
        {3, false, StorageType::SolidState},        {3, std::nullopt, StorageType::Rotating},
        {11, true, StorageType::Rotating},          {11, false, StorageType::SolidState},
        {11, std::nullopt, StorageType::Rotating},  {1, std::nullopt, StorageType::Unknown},
        {0, std::nullopt, StorageType::Unknown},    {14, std::nullopt, StorageType::Unknown},
        {0xFFFFFFFFu, true, StorageType::Unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(launcher_common::StorageTypeOfBus(c.busType, c.seekPenalty), c.code) << c.busType;
        // Only bus types 3 and 11 need the seek-penalty answer. For those, true or no answer gives
        // Rotating and false gives SolidState; every other type ignores the penalty, so 0xFFFFFFFF
        // stays Unknown even with a penalty.
        EXPECT_EQ(launcher_common::BusTypeNeedsSeekPenalty(c.busType), c.busType == 3 || c.busType == 11);
    }
}

TEST(StorageTypeTest, DescriptorsAreReadOnlyWithinTheirSize)
{
    // The bus type is four bytes at offset 28, so a size of at least 32 is needed; at 31 bytes,
    // zero bytes or a null pointer there is no answer.
    std::uint8_t device[40] = {};
    device[28] = 7;
    EXPECT_EQ(launcher_common::DescriptorBusType(device, 32), 7u);
    EXPECT_EQ(launcher_common::DescriptorBusType(device, sizeof(device)), 7u);
    EXPECT_EQ(launcher_common::DescriptorBusType(device, 31), std::nullopt);
    EXPECT_EQ(launcher_common::DescriptorBusType(device, 0), std::nullopt);
    EXPECT_EQ(launcher_common::DescriptorBusType(nullptr, 32), std::nullopt);

    // The seek-penalty flag is byte 8, so it is readable from a size of 9 upward.
    std::uint8_t penalty[12] = {};
    penalty[8] = 1;
    EXPECT_EQ(launcher_common::DescriptorIncursSeekPenalty(penalty, 9), true);
    EXPECT_EQ(launcher_common::DescriptorIncursSeekPenalty(penalty, 8), std::nullopt);
    penalty[8] = 0;
    EXPECT_EQ(launcher_common::DescriptorIncursSeekPenalty(penalty, sizeof(penalty)), false);
}

// ---- storage type: the device query through its seam ----

namespace {

// A device that answers the storage queries as told, and counts what it was asked.
struct FakeDevice {
    // Each flag, when false, makes its own step fail, which gives the three failure cases.
    bool opens = true;
    bool answersHeader = true;
    bool answersDescriptor = true;
    std::optional<bool> seekPenalty; // nothing: the seek-penalty query fails
    std::uint32_t busType = 7;
    // The two sizes differ so tests can give a descriptor that claims more room than it filled.
    DWORD reportedSize = 64;          // the descriptor size the header gives
    DWORD filled = 64;                // the bytes the descriptor query says it filled
    DWORD penaltyFilled = 12;
    // Counts and records what was asked. properties lists the property ids in query order, so a
    // run without a seek-penalty question shows two entries and a run with one shows three.
    int openCount = 0;
    std::vector<std::wstring> openedPaths;
    std::vector<DWORD> properties;

    StorageQueryCalls calls()
    {
        StorageQueryCalls calls;
        // Reports a new enough system so the helper goes on to query the device.
        calls.isWindows8OrLater = [] { return true; };
        calls.createFile = [this](LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition,
                                  DWORD flags, HANDLE) -> HANDLE {
            ++openCount;
            openedPaths.push_back(name);
            // The device must be opened with no access rights, shared for reading and writing, and
            // only if it exists.
            EXPECT_EQ(access, 0u);
            EXPECT_EQ(share, static_cast<DWORD>(FILE_SHARE_READ | FILE_SHARE_WRITE));
            EXPECT_EQ(disposition, static_cast<DWORD>(OPEN_EXISTING));
            EXPECT_EQ(flags, 0u);
            if (!opens) {
                SetLastError(ERROR_ACCESS_DENIED);
                return INVALID_HANDLE_VALUE;
            }
            return CreateEventW(nullptr, TRUE, FALSE, nullptr); // a real handle for the owner to close
        };
        calls.deviceIoControl = [this](HANDLE, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                                       LPDWORD returned, LPOVERLAPPED) -> BOOL {
            // Every query is a storage property query with a 12-byte input.
            EXPECT_EQ(code, static_cast<DWORD>(IOCTL_STORAGE_QUERY_PROPERTY));
            EXPECT_EQ(inSize, 12u);
            const auto* query = static_cast<const STORAGE_PROPERTY_QUERY*>(in);
            properties.push_back(query->PropertyId);
            if (query->PropertyId == StorageDeviceSeekPenaltyProperty) {
                if (!seekPenalty) {
                    SetLastError(ERROR_NOT_SUPPORTED);
                    return FALSE;
                }
                // The whole descriptor is written, but only penaltyFilled bytes are reported.
                std::vector<std::uint8_t> descriptor(12, 0);
                descriptor[8] = *seekPenalty ? 1 : 0;
                std::memcpy(out, descriptor.data(), std::min<std::size_t>(outSize, descriptor.size()));
                *returned = std::min(penaltyFilled, outSize);
                return TRUE;
            }
            // A buffer exactly the size of the header marks the first, size-finding query; any
            // other size is the descriptor query.
            if (outSize == sizeof(STORAGE_DESCRIPTOR_HEADER)) {
                if (!answersHeader) {
                    SetLastError(ERROR_INVALID_FUNCTION);
                    return FALSE;
                }
                auto* header = static_cast<STORAGE_DESCRIPTOR_HEADER*>(out);
                header->Version = sizeof(STORAGE_DEVICE_DESCRIPTOR);
                header->Size = reportedSize;
                *returned = sizeof(STORAGE_DESCRIPTOR_HEADER);
                return TRUE;
            }
            if (!answersDescriptor) {
                SetLastError(ERROR_INVALID_FUNCTION);
                return FALSE;
            }
            EXPECT_EQ(outSize, reportedSize);
            // The bus type goes in wherever the buffer has room, reported or not.
            std::vector<std::uint8_t> descriptor(outSize, 0);
            if (outSize >= 32) {
                std::memcpy(descriptor.data() + 28, &busType, sizeof(busType));
            }
            std::memcpy(out, descriptor.data(), outSize);
            *returned = std::min(filled, outSize);
            return TRUE;
        };
        return calls;
    }
};

} // namespace

TEST(StorageDeviceTypeTest, AnswersByBusTypeAndSeekPenalty)
{
    struct Case {
        std::uint32_t busType;
        std::optional<bool> seekPenalty;
        int code;
        bool asksSeekPenalty;
    } cases[] = {
        {7, std::nullopt, 8, false}, {17, std::nullopt, 4, false}, {10, std::nullopt, 4, false},
        {11, false, 4, true},        {11, true, 3, true},          {3, std::nullopt, 3, true},
        {1, std::nullopt, 0, false},
    };
    // Each case opens \\.\C: once and asks the seek penalty only for bus types 3 and 11. The
    // answer is logged once as an info line with its code.
    for (const Case& c : cases) {
        FakeDevice device;
        device.busType = c.busType;
        device.seekPenalty = c.seekPenalty;
        const auto records = test_support::RecordLogs();
        EXPECT_EQ(launcher_common::GetStorageDeviceTypeForTesting(L"C:", device.calls()), c.code) << c.busType;
        ASSERT_EQ(device.openedPaths, std::vector<std::wstring>{L"\\\\.\\C:"});
        EXPECT_EQ(device.properties.size(), c.asksSeekPenalty ? 3u : 2u) << c.busType;
        EXPECT_EQ(RecordLines(*records),
                  std::vector<std::string>{Line(2, kStorageType, "DiskDrive:C:, DiskType:" + std::to_string(c.code))});
    }
}

TEST(StorageDeviceTypeTest, ReadsNothingPastTheSizeTheDeviceReported)
{
    struct Case {
        const char* what;
        DWORD reportedSize;
        DWORD filled;
        DWORD penaltyFilled;
        std::uint32_t busType;
        int code;
    } cases[] = {
        // The bus type lies at bytes 28 to 31.
        {"descriptor filled short of the bus type", 64, 31, 12, 7, 0},
        {"descriptor filled up to the bus type", 64, 32, 12, 7, 8},
        {"header gives a size short of the bus type", 20, 20, 12, 7, 0},
        {"header gives no size at all", 0, 0, 12, 7, 0},
        // IncursSeekPenalty is byte 8; the fake says "no penalty", unreadable counts as rotating.
        {"seek-penalty descriptor filled short of its flag", 64, 64, 8, 11, 3},
        {"seek-penalty descriptor filled up to its flag", 64, 64, 9, 11, 4},
    };
    for (const Case& c : cases) {
        FakeDevice device;
        device.reportedSize = c.reportedSize;
        device.filled = c.filled;
        device.penaltyFilled = c.penaltyFilled;
        device.busType = c.busType;
        device.seekPenalty = false;
        const auto records = test_support::RecordLogs();
        // Beyond the code, each case must still log exactly one result line.
        EXPECT_EQ(launcher_common::GetStorageDeviceTypeForTesting(L"E:", device.calls()), c.code) << c.what;
        EXPECT_EQ(RecordLines(*records),
                  std::vector<std::string>{Line(2, kStorageType, "DiskDrive:E:, DiskType:" + std::to_string(c.code))})
            << c.what;
    }
}

TEST(StorageDeviceTypeTest, FailuresGiveZeroWithAWarning)
{
    struct Case {
        bool opens;
        bool answersHeader;
        bool answersDescriptor;
        const char* line;
    } cases[] = {
        {false, true, true, "CreateFile failed on the drive:D:"},
        {true, false, true, "DeviceIoControl failed to get header size on the drive:D:"},
        {true, true, false, "DeviceIoControl failed to query storage property on the drive:D:"},
    };
    // Opening, the header query and the descriptor query each fail in turn, and each failure gives
    // 0 and one warning line naming the drive.
    for (const Case& c : cases) {
        FakeDevice device;
        device.opens = c.opens;
        device.answersHeader = c.answersHeader;
        device.answersDescriptor = c.answersDescriptor;
        const auto records = test_support::RecordLogs();
        EXPECT_EQ(launcher_common::GetStorageDeviceTypeForTesting(L"D:", device.calls()), 0) << c.line;
        EXPECT_EQ(RecordLines(*records), std::vector<std::string>{Line(3, kStorageType, c.line)});
    }
}

TEST(StorageDeviceTypeTest, WineAnswersWithAnotherBusType)
{
    // Wine's volume device reports a SCSI bus: no answer, but the query itself works.
    const auto records = test_support::RecordLogs();
    // Default StorageQueryCalls go to the real system; the query works but gives no type, so it
    // logs 0.
    EXPECT_EQ(launcher_common::GetStorageDeviceTypeForTesting(L"C:", StorageQueryCalls()), 0);
    EXPECT_EQ(RecordLines(*records), std::vector<std::string>{Line(2, kStorageType, "DiskDrive:C:, DiskType:0")});
}

// ---- storage type per drive, with its cache ----

TEST(DiskTypeTest, AsksTheDeviceOncePerDrive)
{
    FakeDevice device;
    const StorageQueryCalls calls = device.calls();
    const auto records = test_support::RecordLogs();

    // Drive letters match regardless of case, and the drive-relative "C:relative" is still drive
    // C:, so only the first of these three calls opens the device.
    EXPECT_EQ(launcher_common::GetDiskTypeForTesting("c:\\a", calls), 8);
    EXPECT_EQ(launcher_common::GetDiskTypeForTesting("C:\\b", calls), 8);
    EXPECT_EQ(launcher_common::GetDiskTypeForTesting("C:relative", calls), 8);
    EXPECT_EQ(device.openCount, 1);

    device.busType = 17;
    // A new drive is asked once: "d:/x" opens \\.\D: in upper case, and "D:\y" is answered from
    // the cache.
    EXPECT_EQ(launcher_common::GetDiskTypeForTesting("d:/x", calls), 4);
    EXPECT_EQ(launcher_common::GetDiskTypeForTesting("D:\\y", calls), 4);
    EXPECT_EQ(device.openedPaths, (std::vector<std::wstring>{L"\\\\.\\C:", L"\\\\.\\D:"}));
    EXPECT_EQ(RecordLines(*records), (std::vector<std::string>{Line(2, kStorageType, "DiskDrive:C:, DiskType:8"),
                                                               Line(2, kStorageType, "DiskDrive:D:, DiskType:4")}));
}

TEST(DiskTypeTest, FailuresAreRememberedLikeAnswers)
{
    FakeDevice device;
    device.opens = false;
    const StorageQueryCalls calls = device.calls();
    const auto records = test_support::RecordLogs();
    // A network path's key is its root name; its device cannot be opened.
    EXPECT_EQ(launcher_common::GetDiskTypeForTesting("\\\\server\\share\\dir", calls), 0);
    device.opens = true;
    // The root differs only in case and the share differs, yet the cached failure answers without
    // opening the device again, although it would now open.
    EXPECT_EQ(launcher_common::GetDiskTypeForTesting("\\\\SERVER\\other", calls), 0);
    EXPECT_EQ(device.openedPaths, std::vector<std::wstring>{L"\\\\.\\\\\\SERVER"});
    EXPECT_EQ(RecordLines(*records),
              std::vector<std::string>{Line(3, kStorageType, "CreateFile failed on the drive:\\\\SERVER")});
}

TEST(DiskTypeTest, GivesZeroWithoutAskingForOldSystemsEmptyAndInvalidPaths)
{
    FakeDevice device;
    StorageQueryCalls calls = device.calls();
    const auto records = test_support::RecordLogs();
    // An empty path gives 0 silently and is never asked about.
    EXPECT_EQ(launcher_common::GetDiskTypeForTesting("", calls), 0);
    EXPECT_TRUE(records->empty());

    // Ill-formed UTF-8 gives 0 with one line at level 4 and no device open.
    EXPECT_EQ(launcher_common::GetDiskTypeForTesting("C:\\bad\xC3", calls), 0);
    EXPECT_EQ(RecordLines(*records), std::vector<std::string>{
                                         Line(4, kDiskType, "Invalid path: C:\\bad\xC3, error:ill-formed UTF-8")});

    calls.isWindows8OrLater = [] { return false; };
    // On an older system the answer is 0 with no open and no new log line.
    EXPECT_EQ(launcher_common::GetDiskTypeForTesting("C:\\x", calls), 0);
    EXPECT_EQ(device.openCount, 0);
    EXPECT_EQ(records->size(), 1u);

    // Nothing was cached by those calls: the first real question asks the device.
    calls.isWindows8OrLater = [] { return true; };
    EXPECT_EQ(launcher_common::GetDiskTypeForTesting("C:\\x", calls), 8);
    EXPECT_EQ(device.openCount, 1);
}

TEST(DiskTypeTest, TheSystemCountsAsWindows8OrLater)
{
    EXPECT_TRUE(launcher_common::IsWindows8OrLater());
}

// ---- graphics adapter over WMI ----

namespace {

// Runs body on a fresh thread, so each case starts with COM untouched.
template <typename Body>
void OnFreshThread(Body body)
{
    // Joins before returning, so the body's EXPECTs finish within the calling test.
    std::thread thread(body);
    thread.join();
}

// COM is left uninitialised: the thread may now join the multithreaded apartment.
void ExpectComLeftUninitialised()
{
    // Only a thread with no COM initialisation left gets S_OK here; a leftover single-threaded
    // initialisation would make this call fail or give S_FALSE.
    const HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(result, S_OK);
    if (SUCCEEDED(result)) {
        CoUninitialize();
    }
}

} // namespace

TEST(GpuInfoTest, NamesTheVideoControllerAndUninitialisesWhatItInitialised)
{
    // Against the real WMI, the helper names the one controller, logs nothing and leaves COM as it
    // found it.
    OnFreshThread([] {
        const auto records = test_support::RecordLogs();
        EXPECT_EQ(launcher_common::GetGPUInfoForTesting(), "VideoController1"); // Wine's one controller
        EXPECT_TRUE(records->empty()) << ::testing::PrintToString(RecordLines(*records));
        ExpectComLeftUninitialised();
    });
}

TEST(GpuInfoTest, EachFailedStepGivesItsWarningAndNoName)
{
    struct Case {
        // A member pointer picks which of FakeWmi's step results fails. The steps are recorded up
        // to and including the failing one, and nothing after it runs.
        HRESULT FakeWmi::*result;
        HRESULT code;
        std::vector<std::string> steps;
        const char* line;
    } cases[] = {
        {&FakeWmi::createResult, REGDB_E_CLASSNOTREG, {"createInstance"},
         "Failed to create IWbemLocator object. Err code = 0x80040154"},
        {&FakeWmi::connectResult, static_cast<HRESULT>(WBEM_E_INVALID_NAMESPACE), {"createInstance", "connectServer"},
         "Could not connect to WMI server. Err code = 0x8004100e"},
        {&FakeWmi::blanketResult, E_ACCESSDENIED, {"createInstance", "connectServer", "setProxyBlanket"},
         "Could not set proxy blanket. Err code = 0x80070005"},
        {&FakeWmi::queryResult, static_cast<HRESULT>(WBEM_E_INVALID_QUERY),
         {"createInstance", "connectServer", "setProxyBlanket", "execQuery"},
         "Query for video controller failed. Err code = 0x80041017"},
    };
    for (const Case& c : cases) {
        // Each case runs on its own thread, so the next case starts with COM untouched, and each
        // checks that COM was undone even after a failure.
        OnFreshThread([&c] {
            FakeWmi wmi;
            wmi.names = {L"Listed"};
            wmi.*c.result = c.code;
            const auto records = test_support::RecordLogs();
            EXPECT_EQ(launcher_common::GetGPUInfoForTesting(wmi.calls()), "") << c.line;
            EXPECT_EQ(wmi.steps, c.steps) << c.line;
            // One warning line per case, with the HRESULT printed as eight hex digits after "0x".
            EXPECT_EQ(RecordLines(*records), std::vector<std::string>{Line(3, kGpu, c.line)});
            ExpectComLeftUninitialised();
        });
    }
}

TEST(GpuInfoTest, TheLastControllerWithANameWinsInUtf8)
{
    struct Case {
        const char* what;
        std::vector<std::optional<std::wstring>> names;
        std::string name;
    } cases[] = {
        {"two adapters", {L"First", L"Second"}, "Second"},
        {"the last without a name", {L"First", std::nullopt}, "First"},
        {"the first without a name", {std::nullopt, L"Second"}, "Second"},
        {"none with a name", {std::nullopt}, ""},
        {"no controller", {}, ""},
        // Outside ASCII, where the ANSI code page gives other bytes (or "?") than UTF-8.
        {"a trademark sign", {L"Radeon\u2122 780M"}, "Radeon\xE2\x84\xA2 780M"},
        {"a CJK name", {L"\u663E\u793A\u9002\u914D\u5668"},
         "\xE6\x98\xBE\xE7\xA4\xBA\xE9\x80\x82\xE9\x85\x8D\xE5\x99\xA8"},
    };
    for (const Case& c : cases) {
        OnFreshThread([&c] {
            FakeWmi wmi;
            wmi.names = c.names;
            const auto records = test_support::RecordLogs();
            const std::string name = launcher_common::GetGPUInfoForTesting(wmi.calls());
            EXPECT_EQ(name, c.name) << c.what;
            // Four setup steps, one step per controller, and one more; for example, two
            // controllers give 7 steps.
            EXPECT_EQ(wmi.steps.size(), 4 + c.names.size() + 1) << c.what;
            // The record's compact dump, which fails on text that is not UTF-8, takes it.
            const nlohmann::json device = {{"gpu", name}};
            // The name must survive a compact dump unchanged, which only works if it came out as
            // UTF-8.
            EXPECT_EQ(launcher_common::Json::Safe(device).sdump(), R"({"gpu":")" + c.name + R"("})") << c.what;
            EXPECT_TRUE(records->empty()) << c.what << ::testing::PrintToString(RecordLines(*records));
        });
    }
}

TEST(GpuInfoTest, LeavesAnEarlierInitialisationInPlace)
{
    OnFreshThread([] {
        // The thread initialises COM first, so the helper must leave that initialisation in place.
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        EXPECT_EQ(launcher_common::GetGPUInfoForTesting(), "VideoController1");
        // Still initialised once by this thread: another CoInitialize only counts up.
        EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
        // Two uninitialisations match the two CoInitialize calls that succeeded.
        CoUninitialize();
        CoUninitialize();
    });
}

TEST(GpuInfoTest, GivesNothingOnAThreadOfTheMultithreadedApartment)
{
    OnFreshThread([] {
        // With the thread already in the multithreaded apartment, the helper's own COM
        // initialisation fails. It gives no name and logs one warning.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        const auto records = test_support::RecordLogs();
        EXPECT_EQ(launcher_common::GetGPUInfoForTesting(), "");
        ASSERT_EQ(records->size(), 1u);
        EXPECT_EQ((*records)[0].level, LogLevel::Warn);
        EXPECT_NE((*records)[0].message.find("Failed to initialize COM"), std::string::npos);
        // Undoes only the test's own initialisation; the helper's failed attempt left nothing to
        // undo.
        CoUninitialize();
    });
}

// ---- processor name ----

TEST(CpuNameTest, IsTheStoredProcessorName)
{
    // Reads the stored name directly as the reference; GetCpuName must return the same text and
    // log nothing.
    launcher_common::WinRegistry key;
    ASSERT_EQ(key.open(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                       launcher_common::WinRegistry::Read),
              ERROR_SUCCESS);
    std::string stored;
    ASSERT_EQ(key.queryStringValue("ProcessorNameString", stored), ERROR_SUCCESS);
    const auto records = test_support::RecordLogs();
    EXPECT_EQ(GetCpuName(), stored);
    EXPECT_FALSE(stored.empty());
    EXPECT_TRUE(records->empty());
}
