/*
 * Two helpers for the document writers: whether a point's value can be written as a number, and
 * the shortest round-trip text of a double.
 */
#include "storage/exchange/exchange_series.h"

#include <charconv>
#include <cmath>

namespace qv {

bool HasNumber(const TExchangePoint& point) {
  return point.Value.has_value() && std::isfinite(*point.Value);
}

void AppendNumber(std::string& out, double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

}  // namespace qv
