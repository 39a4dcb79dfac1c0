// The schemas of the stored-procedure stores on PostgreSQL: the family
// tables with the stations and sensors moved behind views, and the
// functions the stores call by name.
#ifndef QV_PLATFORM_DB_PROCEDURE_SCHEMA_H_
#define QV_PLATFORM_DB_PROCEDURE_SCHEMA_H_

#include <string>
#include <string_view>

namespace qv {

// The whole DDL script for `kind` ("hdb" or "insql"); empty for an unknown
// kind. Like the family schema it may run again on a database it made.
std::string ProcedureSchema(std::string_view kind);

}  // namespace qv

#endif  // QV_PLATFORM_DB_PROCEDURE_SCHEMA_H_
