// A growable buffer of bytes that, unlike std::string, never fills the memory it is about to
// hand out for writing: the target of a whole file's read and the new contents of a file
// being written, where a fill first would be a pass over megabytes for nothing.
//
// Its memory always starts on a page boundary. Every buffer that a whole file is read into,
// compared in or written from is one of these, so that this one rule holds for all of them:
// the kernel copies a file's bytes from its cache several times slower into a destination a
// few bytes past a page boundary (where a fresh large allocation of the C library lies, 16
// bytes in) than into one at the boundary, on processors whose short `rep movsb` is slow.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace zelk {

// Where every ByteBuffer's memory starts: a multiple of this (a page of x86-64 and most other
// systems).
inline constexpr std::size_t BufferAlignment = 4096;

class ByteBuffer {
  public:
    ByteBuffer() = default;
    explicit ByteBuffer(std::string_view bytes) { append(bytes); }
    ByteBuffer(const ByteBuffer& other) : ByteBuffer(other.view()) {}
    ByteBuffer& operator=(const ByteBuffer& other);
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ~ByteBuffer() = default;

    // Null until the first reservation; then a multiple of BufferAlignment.
    const char* data() const { return bytes_.get(); }
    char* data() { return bytes_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {bytes_.get(), size_}; }
    std::string_view substr(std::size_t at, std::size_t count = std::string_view::npos) const {
        return view().substr(at, count);
    }

    // Room for `capacity` bytes in all, the bytes held kept.
    void reserve(std::size_t capacity);
    // `count` more bytes at the end, not filled: the caller writes them. Returns where they
    // begin.
    char* extend(std::size_t count) {
        if (count > capacity_ - size_) grow(count);
        char* at = bytes_.get() + size_;
        size_ += count;
        return at;
    }
    // Keeps the first `size` bytes (never more than are held).
    void shrink(std::size_t size);
    void append(std::string_view bytes);
    void clear() { size_ = 0; }

  private:
    // Room for `count` more bytes at least, the capacity doubled or more.
    void grow(std::size_t count);

    struct Release {
        void operator()(char* bytes) const;
    };

    std::unique_ptr<char, Release> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

inline bool operator==(const ByteBuffer& a, std::string_view b) {
    return a.view() == b;
}
inline bool operator==(const ByteBuffer& a, const ByteBuffer& b) {
    return a.view() == b.view();
}

}  // namespace zelk
