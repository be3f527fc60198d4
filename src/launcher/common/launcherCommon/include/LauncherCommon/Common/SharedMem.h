#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "LauncherCommon/Common/UniqueHandle.h"
#include "LauncherCommon/Common/UniqueView.h"

namespace launcher_common {

// A named file mapping backed by the paging file, in the caller's session namespace. Failures
// write one log line and give false or an empty view.
class SharedMem {
public:
    // One mapped view of a mapping, unmapped when it ends. Move-only.
    class MappedView {
    public:
        MappedView() = default;
        // Maps length bytes from offset with full access; stays empty (one error line) when the
        // handle is null or the view cannot be mapped.
        MappedView(HANDLE mapping, std::uint32_t offset, std::uint32_t length);

        MappedView(MappedView&& other) noexcept;
        // Unmaps the view held before taking the other one over.
        MappedView& operator=(MappedView&& other) noexcept;
        MappedView(const MappedView&) = delete;
        MappedView& operator=(const MappedView&) = delete;

        bool isValid() const { return data_ != nullptr; }
        std::size_t length() const { return length_; }

        // Copies size bytes into the view at offset. Nothing to copy is success; a null view or
        // source, or bytes that would end past the view, write nothing and give false.
        bool write(const void* source, std::size_t size, std::size_t offset);
        // Copies size bytes of the view at offset out, under the same rules as write.
        bool read(void* target, std::size_t size, std::size_t offset) const;

    private:
        // Why an access of size bytes at offset through buffer cannot be done; null when it can.
        const char* refusal(const void* buffer, std::size_t size, std::size_t offset) const;
        char* data() const { return static_cast<char*>(data_.get()); }

        UniqueView data_;
        std::size_t length_ = 0;
    };

    SharedMem() = default;
    ~SharedMem();
    SharedMem(const SharedMem&) = delete;
    SharedMem& operator=(const SharedMem&) = delete;

    // Creates the mapping, or opens it when one of that name exists (both count as success);
    // a mapping held before is closed first.
    bool create(const std::string& name, std::uint32_t size);
    // A view of length bytes from offset; a length of 0 maps the size of the last create.
    MappedView map(std::uint32_t offset, std::uint32_t length) const;
    void close();

    HANDLE handle() const { return mapping_.get(); }
    // Gives the handle up without closing it.
    HANDLE detach();
    // Adopts a mapping handle in place of the one held (closed). A null handle is refused (one
    // error line) and what is held stays. The adopted mapping's size is unknown: map it with an
    // explicit length.
    bool attach(HANDLE mapping);

private:
    UniqueHandle mapping_;
    std::uint32_t size_ = 0;
};

} // namespace launcher_common
