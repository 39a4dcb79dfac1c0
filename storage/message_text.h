// Joining of the information and error texts that storage operations return.
#ifndef QV_STORAGE_MESSAGE_TEXT_H_
#define QV_STORAGE_MESSAGE_TEXT_H_

#include <string>
#include <string_view>

namespace qv {

// Adds `piece` to `text`, with "." and a line break between them when `text`
// is not empty. An empty piece still adds the separator.
void AddMessage(std::string& text, std::string_view piece);

// Adds `piece` to `text`, with a line break between them when `text` is not
// empty.
void AddLine(std::string& text, std::string_view piece);

// The message of the exception being handled: what() of a standard
// exception, else a fixed text. Call only inside a catch block.
std::string CurrentExceptionMessage();

}  // namespace qv

#endif  // QV_STORAGE_MESSAGE_TEXT_H_
