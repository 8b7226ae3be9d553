// A vector that grows in fixed-size chunks and never moves what it holds.
//
//   ChunkedVector<Block> blocks;
//   Block& root = blocks.push_back(Block{});   // stays valid while more are added
//
// The block tree of a large text holds hundreds of thousands of sizeable blocks. A
// std::vector would copy all of them into freshly allocated memory at every doubling,
// and on big inputs that copying and the page faults of the new memory cost more than
// the parsing itself. Here each element is written once, where it stays.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace quillo::markdown::detail {

template <typename T, unsigned ChunkBits = 10>
class ChunkedVector {
 public:
  ChunkedVector() = default;
  ChunkedVector(const ChunkedVector&) = delete;
  ChunkedVector& operator=(const ChunkedVector&) = delete;
  ~ChunkedVector() { clear(); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // `index` must be below size().
  T& operator[](std::size_t index) { return chunks_[index >> ChunkBits].get()[index & kMask]; }
  const T& operator[](std::size_t index) const { return chunks_[index >> ChunkBits].get()[index & kMask]; }

  // Appends `value` and gives the stored element; references to earlier ones stay valid.
  T& push_back(T value) {
    if ((size_ >> ChunkBits) == chunks_.size()) chunks_.emplace_back(allocate_chunk());
    T* slot = chunks_[size_ >> ChunkBits].get() + (size_ & kMask);
    ::new (static_cast<void*>(slot)) T(std::move(value));
    ++size_;
    return *slot;
  }

  // Destroys every element but keeps the chunks for the next fill.
  void reset() {
    destroy_live();
    chunks_.erase(chunks_.begin(), chunks_.begin() + static_cast<std::ptrdiff_t>(released_));
    released_ = 0;
    size_ = 0;
  }

  // Destroys every element and frees the chunks.
  void clear() {
    destroy_live();
    size_ = 0;
    released_ = 0;
    chunks_.clear();
  }

  // Destroys the elements below `index` that fill whole chunks and frees those chunks,
  // so a reader that walks the elements once, front to back, need not hold them all.
  // Elements below the first kept chunk must not be touched again.
  void release_before(std::size_t index) {
    const std::size_t whole = std::min(index, size_) >> ChunkBits;
    for (; released_ < whole; ++released_) {
      T* chunk = chunks_[released_].get();
      for (std::size_t i = 0; i < kChunkSize; ++i) chunk[i].~T();
      chunks_[released_].reset();
    }
  }

 private:
  static constexpr std::size_t kChunkSize = std::size_t{1} << ChunkBits;
  static constexpr std::size_t kMask = kChunkSize - 1;

  // Raw storage: elements are constructed one by one as they are appended.
  struct ChunkDeleter {
    void operator()(T* chunk) const { ::operator delete(static_cast<void*>(chunk), std::align_val_t{alignof(T)}); }
  };
  using Chunk = std::unique_ptr<T, ChunkDeleter>;

  static Chunk allocate_chunk() {
    return Chunk(static_cast<T*>(::operator new(kChunkSize * sizeof(T), std::align_val_t{alignof(T)})));
  }

  void destroy_live() {
    for (std::size_t i = size_; i-- > released_ * kChunkSize;) (*this)[i].~T();
  }

  std::vector<Chunk> chunks_;
  std::size_t size_ = 0;
  std::size_t released_ = 0;  // chunks freed from the front
};

}  // namespace quillo::markdown::detail
