// A growable buffer of bytes that, unlike std::string, never fills the memory it is about to
// hand out for writing: the target of a whole file's read and the new contents of a file
// being written, where a fill first would be a pass over megabytes for nothing.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace zelk {

class ByteBuffer {
  public:
    ByteBuffer() = default;
    explicit ByteBuffer(std::string_view bytes) { append(bytes); }
    ByteBuffer(const ByteBuffer& other) : ByteBuffer(other.view()) {}
    ByteBuffer& operator=(const ByteBuffer& other);
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ~ByteBuffer() = default;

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

    std::unique_ptr<char[]> bytes_;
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
