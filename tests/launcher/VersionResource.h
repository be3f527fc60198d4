#pragma once

#include <filesystem>

// Replaces every resource of the program at path with one version resource that has no fixed file
// information (the root block carries no value), as a hand-made or damaged resource can be.
// false when the file could not be rewritten.
bool WriteVersionResourceWithoutFixedInfo(const std::filesystem::path& path);
