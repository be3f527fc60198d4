#pragma once

#include <windows.h>
#include <oleauto.h>

#include <utility>

// Owners of COM resources for code built without the compiler's COM support classes. Each has one
// owner and frees what it holds when dropped.

namespace launcher_common {

// One reference to a COM interface, released when dropped or replaced. Move-only.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { reset(); }

    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        if (this != &other) {
            reset();
            pointer_ = std::exchange(other.pointer_, nullptr);
        }
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    T* get() const { return pointer_; }
    T* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

    // Releases the held reference and gives the slot that a creating call fills.
    T** put()
    {
        reset();
        return &pointer_;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }

    void reset()
    {
        if (pointer_ != nullptr) {
            std::exchange(pointer_, nullptr)->Release();
        }
    }

private:
    T* pointer_ = nullptr;
};

// A BSTR made from wide text; null only when the system is out of memory. Move-only.
class UniqueBstr {
public:
    explicit UniqueBstr(const wchar_t* text) : text_(SysAllocString(text)) {}
    ~UniqueBstr() { SysFreeString(text_); }

    UniqueBstr(UniqueBstr&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
    UniqueBstr& operator=(UniqueBstr&& other) noexcept
    {
        if (this != &other) {
            SysFreeString(std::exchange(text_, std::exchange(other.text_, nullptr)));
        }
        return *this;
    }
    UniqueBstr(const UniqueBstr&) = delete;
    UniqueBstr& operator=(const UniqueBstr&) = delete;

    BSTR get() const { return text_; }

private:
    BSTR text_ = nullptr;
};

// A VARIANT that is always initialised and is cleared when dropped or refilled.
class UniqueVariant {
public:
    UniqueVariant() { VariantInit(&value_); }
    ~UniqueVariant() { VariantClear(&value_); }
    UniqueVariant(const UniqueVariant&) = delete;
    UniqueVariant& operator=(const UniqueVariant&) = delete;

    const VARIANT& get() const { return value_; }
    // Clears the held value and gives the empty VARIANT for a call to fill.
    VARIANT* put()
    {
        VariantClear(&value_);
        return &value_;
    }

private:
    VARIANT value_;
};

} // namespace launcher_common
