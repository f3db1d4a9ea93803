#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace platform {

// The allocator of the buffers that files are read into. The buffer starts
// at a multiple of 64 bytes, a cache line: the host copies a read into a
// buffer that does not up to twice as slowly (measured on the machine the
// benchmark ran on: 64 KiB reads from the page cache took 7.9 ms for a
// list of 11 MiB into a buffer 16 bytes past a cache line, 4.0 ms into one
// on it). And growing the buffer leaves the new bytes as they are, since
// the read that follows sets them: a large buffer for a small file costs
// no memory beyond what the file fills.
template <typename T>
class ReadBufferAllocator {
 public:
  using value_type = T;  // NOLINT(readability-identifier-naming): the name allocators must give it
  static constexpr std::align_val_t kAlignment{64};

  ReadBufferAllocator() = default;
  template <typename U>
  explicit ReadBufferAllocator(const ReadBufferAllocator<U>& /*other*/) {}

  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlignment)); }
  void deallocate(T* p, std::size_t /*n*/) { ::operator delete(p, kAlignment); }
  // Default-initialised: left as they are for the bytes a read fills.
  template <typename U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Arguments>
  void construct(U* p, Arguments&&... arguments) {
    ::new (static_cast<void*>(p)) U(std::forward<Arguments>(arguments)...);
  }

  friend bool operator==(const ReadBufferAllocator&, const ReadBufferAllocator&) { return true; }
};

// A buffer that files are read into.
template <typename T>
using ReadBuffer = std::vector<T, ReadBufferAllocator<T>>;

}  // namespace platform
