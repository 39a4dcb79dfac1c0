/*
 * Joins storage message texts, adding a separator only when there is earlier text. Rethrows the
 * exception in flight to turn it into its message.
 */
#include "storage/message_text.h"

#include <exception>

namespace qv {

void AddMessage(std::string& text, std::string_view piece) {
  if (!text.empty()) text += ".\r\n";
  text += piece;
}

void AddLine(std::string& text, std::string_view piece) {
  if (!text.empty()) text += "\r\n";
  text += piece;
}

std::string CurrentExceptionMessage() {
  try {
    throw;
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "Unknown exception";
  }
}

}  // namespace qv
