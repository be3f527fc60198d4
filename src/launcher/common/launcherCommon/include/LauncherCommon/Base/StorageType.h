#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// Storage type codes of the data-upload record and how a drive's storage descriptors decide
// them. No Windows call: the device query hands over the bytes it received.

namespace launcher_common {

struct StorageType {
    static constexpr int Unknown = 0;
    static constexpr int Rotating = 3;
    static constexpr int SolidState = 4;
    static constexpr int Usb = 8;
};

// The bus type of a STORAGE_DEVICE_DESCRIPTOR of which `size` bytes are valid; nothing when
// they do not reach it.
std::optional<std::uint32_t> DescriptorBusType(const std::uint8_t* data, std::size_t size);

// IncursSeekPenalty of a DEVICE_SEEK_PENALTY_DESCRIPTOR of which `size` bytes are valid; nothing
// when they do not reach it.
std::optional<bool> DescriptorIncursSeekPenalty(const std::uint8_t* data, std::size_t size);

// ATA and SATA drives are told apart by their seek penalty.
bool BusTypeNeedsSeekPenalty(std::uint32_t busType);

// The code of a bus type; for ATA and SATA, the seek penalty decides (unknown counts as rotating).
int StorageTypeOfBus(std::uint32_t busType, std::optional<bool> incursSeekPenalty = std::nullopt);

} // namespace launcher_common
