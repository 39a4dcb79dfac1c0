/*
 * Works out part names inside a package by string handling alone: PartFolder cuts a name after its
 * last slash, RelationshipsPart and ResolveTarget build their results on that folder, and
 * LocalName drops an XML prefix.
 */
#include "platform/workbook/package_paths.h"

#include <vector>

namespace qv {

std::string PartFolder(std::string_view part) {
  const size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

std::string RelationshipsPart(std::string_view part) {
  const std::string folder = PartFolder(part);
  return folder + "_rels/" + std::string(part.substr(folder.size())) + ".rels";
}

std::string ResolveTarget(std::string_view folder, std::string_view target) {
  std::string whole = target.substr(0, 1) == "/" ? std::string(target.substr(1))
                                                 : std::string(folder) + std::string(target);
  std::vector<std::string> steps;
  size_t start = 0;
  // The bound includes the end, so the step after the last slash is taken too. Empty and "." steps
  // vanish, so "xl/./a//b" yields xl, a and b.
  while (start <= whole.size()) {
    size_t end = whole.find('/', start);
    if (end == std::string::npos) end = whole.size();
    const std::string step = whole.substr(start, end - start);
    if (step == "..") {
      // A ".." with nothing left to pop would climb out of the package.
      if (steps.empty()) return "";
      steps.pop_back();
    } else if (!step.empty() && step != ".") {
      steps.push_back(step);
    }
    start = end + 1;
  }
  std::string part;
  for (const std::string& step : steps) part.append(part.empty() ? "" : "/").append(step);
  return part;
}

std::string_view LocalName(std::string_view name) {
  const size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

}  // namespace qv
