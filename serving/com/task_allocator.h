// The task allocator: blocks that one side allocates and the other frees
// (result arrays and strings handed to a client). Blocks are counted so
// tests can prove a client freed everything it was given.
#ifndef QV_SERVING_COM_TASK_ALLOCATOR_H_
#define QV_SERVING_COM_TASK_ALLOCATOR_H_

#include <cstddef>
#include <cstdint>

namespace qv::com {

// Blocks larger than this are refused (null), so a huge count becomes
// E_OUTOFMEMORY rather than an exhausted process.
inline constexpr size_t kMaxTaskBlock = size_t{256} << 20;

// A block of `size` bytes (null when refused or when size is 0).
void* CoTaskMemAlloc(size_t size);
// Frees a block of this allocator; null is ignored.
void CoTaskMemFree(void* block);
// A zero-filled block of `size` bytes, or null.
void* CoTaskAllocZeroed(size_t size);
// A zero-filled array of `count` elements of T; null on overflow, refusal or
// a count of 0.
template <class T>
T* CoTaskAllocArray(size_t count) {
  if (count == 0 || count > kMaxTaskBlock / sizeof(T)) return nullptr;
  return static_cast<T*>(CoTaskAllocZeroed(count * sizeof(T)));
}

// Blocks allocated and not yet freed, over the whole process.
int64_t TaskBlocksInUse();
// Makes the allocation after `successes` more ones fail (negative: never).
// For tests of the out-of-memory paths.
void FailTaskAllocAfterForTesting(int successes);

}  // namespace qv::com

#endif  // QV_SERVING_COM_TASK_ALLOCATOR_H_
