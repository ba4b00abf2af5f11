// The byte buffer: page-aligned memory from the aligned operator new (never filled), grown by
// doubling.
#include "common/files/byte_buffer.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>

namespace zelk {

namespace {

// The one place where a buffer's memory is allocated.
char* allocateAligned(std::size_t capacity) {
    auto* bytes = static_cast<char*>(::operator new (capacity, std::align_val_t{BufferAlignment}));
    assert(reinterpret_cast<std::uintptr_t>(bytes) % BufferAlignment == 0);
    return bytes;
}

}  // namespace

// The alignment must match the one given to operator new in allocateAligned; a plain delete of
// this memory would be undefined.
void ByteBuffer::Release::operator()(char* bytes) const {
    ::operator delete (bytes, std::align_val_t{BufferAlignment});
}

ByteBuffer& ByteBuffer::operator=(const ByteBuffer& other) {
    // Without this check, clear() would empty the very view that append is about to copy. The
    // capacity survives clear(), so contents that fit need no new allocation.
    if (this != &other) {
        clear();
        append(other.view());
    }
    return *this;
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : bytes_(std::move(other.bytes_)), size_(other.size_), capacity_(other.capacity_) {
    // The pointer moved from is null, so a capacity left behind would make extend hand out room
    // that is not there.
    other.size_ = other.capacity_ = 0;
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
        bytes_ = std::move(other.bytes_);
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.size_ = other.capacity_ = 0;
    }
    return *this;
}

void ByteBuffer::reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    // The new memory is not filled.
    std::unique_ptr<char, Release> grown(allocateAligned(capacity));
    // Runs before any member changes: an allocation that throws leaves the buffer as it was.
    if (size_ > 0) std::memcpy(grown.get(), bytes_.get(), size_);
    bytes_ = std::move(grown);
    capacity_ = capacity;
}

void ByteBuffer::grow(std::size_t count) {
    // With 4000 bytes held of 4096, 200 more give max(4200, 8192) = 8192; 10000 more give 14000.
    reserve(std::max(size_ + count, 2 * capacity_));
}

void ByteBuffer::shrink(std::size_t size) {
    size_ = std::min(size, size_);
}

void ByteBuffer::append(std::string_view bytes) {
    // An empty view may have a null pointer, which memcpy must not be given.
    if (bytes.empty()) return;
    std::memcpy(extend(bytes.size()), bytes.data(), bytes.size());
}

}  // namespace zelk
