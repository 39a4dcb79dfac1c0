// Part names inside an Office Open XML package: targets of relationships
// are resolved against the folder of the part that holds them.
#ifndef QV_PLATFORM_WORKBOOK_PACKAGE_PATHS_H_
#define QV_PLATFORM_WORKBOOK_PACKAGE_PATHS_H_

#include <string>
#include <string_view>

namespace qv {

// The folder of part `part`, with its trailing "/" ("xl/" for
// "xl/workbook.xml"; empty at the package root).
std::string PartFolder(std::string_view part);
// The relationships part of `part` ("xl/_rels/workbook.xml.rels").
std::string RelationshipsPart(std::string_view part);
// `target` of a relationship held by a part in `folder`, as a part name
// without leading "/": absolute targets from the root, "." and ".." steps
// resolved. Empty when the target leaves the package.
std::string ResolveTarget(std::string_view folder, std::string_view target);
// The text after the last ":" of an XML name (its local name).
std::string_view LocalName(std::string_view name);

}  // namespace qv

#endif  // QV_PLATFORM_WORKBOOK_PACKAGE_PATHS_H_
