/*
 * Decodes the descriptors returned by the system's storage property query and maps a bus type,
 * with an optional seek-penalty answer, to a StorageType code. GetStorageDeviceType reads the bus
 * type first and asks for the seek penalty only when BusTypeNeedsSeekPenalty says so. It then
 * hands both to StorageTypeOfBus.
 */
#include "LauncherCommon/Base/StorageType.h"

#include <cstring>

namespace launcher_common {
namespace {

// Offsets in the system's descriptor layouts.
constexpr std::size_t kBusTypeOffset = 28;
constexpr std::size_t kIncursSeekPenaltyOffset = 8;

// STORAGE_BUS_TYPE values.
constexpr std::uint32_t kBusTypeAta = 3;
constexpr std::uint32_t kBusTypeUsb = 7;
constexpr std::uint32_t kBusTypeSas = 10;
constexpr std::uint32_t kBusTypeSata = 11;
constexpr std::uint32_t kBusTypeNvme = 17;

} // namespace

std::optional<std::uint32_t> DescriptorBusType(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t busType = 0;
    // The whole four-byte field must be present: a descriptor shorter than 32 bytes gives no bus
    // type.
    if (data == nullptr || size < kBusTypeOffset + sizeof(busType)) {
        return std::nullopt;
    }
    std::memcpy(&busType, data + kBusTypeOffset, sizeof(busType));
    return busType;
}

std::optional<bool> DescriptorIncursSeekPenalty(const std::uint8_t* data, std::size_t size)
{
    // The flag is a single byte, so 9 bytes suffice.
    if (data == nullptr || size <= kIncursSeekPenaltyOffset) {
        return std::nullopt;
    }
    return data[kIncursSeekPenaltyOffset] != 0;
}

bool BusTypeNeedsSeekPenalty(std::uint32_t busType)
{
    return busType == kBusTypeAta || busType == kBusTypeSata;
}

int StorageTypeOfBus(std::uint32_t busType, std::optional<bool> incursSeekPenalty)
{
    switch (busType) {
    case kBusTypeUsb:
        return StorageType::Usb;
    case kBusTypeSas:
    case kBusTypeNvme:
        return StorageType::SolidState;
    case kBusTypeAta:
    case kBusTypeSata:
        // A seek-penalty answer that never arrived counts as rotating.
        return incursSeekPenalty.value_or(true) ? StorageType::Rotating : StorageType::SolidState;
    default:
        return StorageType::Unknown;
    }
}

} // namespace launcher_common
