#include "intake/output_buffer.h"

#include <cstddef>
#include <utility>

namespace qv {

TOutputBuffer::TOutputBuffer(TDrainRequest request_drain)
    : request_drain_(std::move(request_drain)) {}

bool TOutputBuffer::Push(std::string text, TMessageLevel level) {
  // A full buffer asks for a drain at once rather than after the first
  // 10 ms step: a worker posting one line per reading would otherwise be
  // held to 64 lines per step.
  if (list_.Count() >= kCapacity && !RequestDrain()) return false;
  return list_.Push(TOutputMessage{std::move(text), level}, [this] { return RequestDrain(); });
}

bool TOutputBuffer::PushAll(std::vector<TOutputMessage>& messages) {
  bool pushed = true;
  auto next = messages.begin();
  while (pushed && next != messages.end()) {
    next += static_cast<std::ptrdiff_t>(list_.TryPushRange(next, messages.end()));
    if (next == messages.end()) break;
    // Full: the next message goes as Push sends one, asking for a drain.
    pushed = Push(std::move(next->Text), next->Level);
    ++next;
  }
  messages.clear();
  return pushed;
}

bool TOutputBuffer::RequestDrain() {
  if (!request_drain_) return true;
  try {
    return request_drain_(kDrainRequestTimeout);
  } catch (...) {
    // A request that failed counts as one that timed out: keep waiting.
    return true;
  }
}

bool TOutputBuffer::Pop(std::string& text, TMessageLevel& level) {
  TOutputMessage message;
  if (!list_.Pop(message)) return false;
  text = std::move(message.Text);
  level = message.Level;
  return true;
}

}  // namespace qv
