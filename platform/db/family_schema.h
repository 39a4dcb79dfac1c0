// The family schema: every table the stores use, for each engine. The texts
// are the files platform/db/schema/sqlite.sql and postgresql.sql, built in.
#ifndef QV_PLATFORM_DB_FAMILY_SCHEMA_H_
#define QV_PLATFORM_DB_FAMILY_SCHEMA_H_

#include <string_view>

#include "platform/db/db_aliases.h"

namespace qv {

// The DDL script of `engine`. It creates only tables that are missing and
// adds the QV_VER row only to an empty QV_VER, so it may run again.
std::string_view FamilySchema(TDbEngine engine);

}  // namespace qv

#endif  // QV_PLATFORM_DB_FAMILY_SCHEMA_H_
