/*
 * Allocates and frees client-handed blocks through malloc and free. It keeps a process-wide atomic
 * count of live blocks and an atomic countdown that tests arm to make one later allocation fail.
 */
#include "serving/com/task_allocator.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace qv::com {
namespace {

std::atomic<int64_t> blocks_in_use{0};
// -1 disarms the countdown; n lets n more allocations through, then fails one and returns to -1.
std::atomic<int> fail_after{-1};

// True when an injected failure is due now.
bool InjectedFailure() {
  int left = fail_after.load();
  while (left >= 0) {
    // A failed exchange reloads `left`, so each call takes exactly one step even under contention;
    // armed with 1, one call passes and the next fails.
    if (fail_after.compare_exchange_weak(left, left - 1)) return left == 0;
  }
  return false;
}

}  // namespace

void* CoTaskMemAlloc(size_t size) {
  // The size checks come first, so a refused size does not use up an armed countdown.
  if (size == 0 || size > kMaxTaskBlock || InjectedFailure()) return nullptr;
  void* block = std::malloc(size);
  if (block) ++blocks_in_use;
  return block;
}

void CoTaskMemFree(void* block) {
  if (!block) return;
  --blocks_in_use;
  std::free(block);
}

void* CoTaskAllocZeroed(size_t size) {
  void* block = CoTaskMemAlloc(size);
  if (block) std::memset(block, 0, size);
  return block;
}

int64_t TaskBlocksInUse() { return blocks_in_use.load(); }

void FailTaskAllocAfterForTesting(int successes) { fail_after.store(successes); }

}  // namespace qv::com
