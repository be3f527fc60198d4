/*
 * Creates or opens a named, page-file-backed shared memory section and hands out bounds-checked
 * views into it. `create` must come first, or `attach` with a handle from elsewhere; `map` then
 * returns a `MappedView` that owns one mapped range. `read` and `write` copy through that range
 * only after `refusal` approves the buffer, offset and size. `detach` hands the raw handle out
 * without closing it, and the destructor closes whatever is still held.
 */
#include "LauncherCommon/Common/SharedMem.h"

#include <cstring>
#include <iomanip>
#include <ios>
#include <utility>

#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/StringUtils.h"

namespace launcher_common {

// The offset is passed as the low half of the file offset, so it must be a multiple of the
// system's allocation granularity for the view to be created.
SharedMem::MappedView::MappedView(HANDLE mapping, std::uint32_t offset, std::uint32_t length)
{
    if (mapping == nullptr) {
        LOG_ERROR << "Invalid file mapping handle";
        return;
    }
    data_.reset(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, offset, length));
    if (data_ == nullptr) {
        LOG_ERROR << "Failed to map view of file:" << GetLastError();
        return;
    }
    // `length_` is set only after a successful map, so a failed view keeps a null pointer and
    // length 0, and `refusal` reports "no view".
    length_ = length;
    // The stream stays in hexadecimal: the length follows in lower-case hexadecimal.
    LOG_INFO << "File mapping view created, buf:0x" << std::hex << std::uppercase << std::setw(16) << std::setfill('0')
             << reinterpret_cast<std::uintptr_t>(data()) << std::nouppercase << ", length:" << length_;
}

// The moved-from view is left with no data and length 0, so its reads and writes are refused
// rather than touching the moved range.
SharedMem::MappedView::MappedView(MappedView&& other) noexcept
    : data_(std::move(other.data_)), length_(std::exchange(other.length_, 0))
{
}

SharedMem::MappedView& SharedMem::MappedView::operator=(MappedView&& other) noexcept
{
    if (this != &other) {
        data_ = std::move(other.data_);
        length_ = std::exchange(other.length_, 0);
    }
    return *this;
}

bool SharedMem::MappedView::write(const void* source, std::size_t size, std::size_t offset)
{
    // An empty copy succeeds before any check, even with no view or a null buffer.
    if (size == 0) {
        return true;
    }
    if (const char* reason = refusal(source, size, offset)) {
        LOG_ERROR << "Failed to write to the view: " << reason << ", offset:" << offset << ", size:" << size
                  << ", length:" << length_;
        return false;
    }
    std::memcpy(data() + offset, source, size);
    return true;
}

bool SharedMem::MappedView::read(void* target, std::size_t size, std::size_t offset) const
{
    if (size == 0) {
        return true;
    }
    if (const char* reason = refusal(target, size, offset)) {
        LOG_ERROR << "Failed to read from the view: " << reason << ", offset:" << offset << ", size:" << size
                  << ", length:" << length_;
        return false;
    }
    std::memcpy(target, data() + offset, size);
    return true;
}

const char* SharedMem::MappedView::refusal(const void* buffer, std::size_t size, std::size_t offset) const
{
    if (data_ == nullptr) {
        return "no view";
    }
    if (buffer == nullptr) {
        return "no buffer";
    }
    // Checked this way so that offset + size cannot wrap. For example, with length 16 and offset
    // 10, size 6 passes and size 7 is refused; an offset of 17 is refused before the subtraction
    // could underflow.
    if (offset > length_ || size > length_ - offset) {
        return "past the end of the view";
    }
    return nullptr;
}

SharedMem::~SharedMem()
{
    close();
}

bool SharedMem::create(const std::string& name, std::uint32_t size)
{
    // A second `create` drops the held handle first, so views already taken keep their own mapping
    // while the new name starts afresh.
    if (mapping_.valid()) {
        LOG_INFO << "File mapping created already, close it";
        close();
    }
    // The creator and a later opener make the same call: an existing mapping of the name is
    // opened, and that is what a later opener wants.
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), nullptr, TRUE};
    HANDLE mapping =
        CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, size, Utf8ToWide(name).c_str());
    if (mapping == nullptr) {
        LOG_ERROR << "Failed to create file mapping:" << GetLastError();
        return false;
    }
    mapping_.reset(mapping);
    // `size_` records the requested size and serves as the default length for `map`.
    size_ = size;
    return true;
}

SharedMem::MappedView SharedMem::map(std::uint32_t offset, std::uint32_t length) const
{
    if (!mapping_.valid()) {
        LOG_ERROR << "Invalid file mapping handle";
        return {};
    }
    // A length of 0 asks for `size_` bytes, the size given to `create`.
    return MappedView(mapping_.get(), offset, length == 0 ? size_ : length);
}

void SharedMem::close()
{
    // Also reached from the destructor, so a `SharedMem` destroyed without a mapping logs this
    // warning.
    if (!mapping_.valid()) {
        LOG_WARN << "Invalid file mapping handle";
        return;
    }
    mapping_.reset();
}

HANDLE SharedMem::detach()
{
    // Ownership passes to the caller, who must close the handle; `size_` is kept as it was.
    return mapping_.release();
}

bool SharedMem::attach(HANDLE mapping)
{
    if (!UniqueHandle::IsValid(mapping)) {
        LOG_ERROR << "Invalid file mapping handle";
        return false;
    }
    // Re-attaching the held handle keeps its size. A handle from elsewhere carries no known size,
    // so `size_` drops to 0 and a later `map` with length 0 no longer stands for a known size.
    if (mapping != mapping_.get()) {
        mapping_.reset(mapping);
        size_ = 0;
    }
    return true;
}

} // namespace launcher_common
