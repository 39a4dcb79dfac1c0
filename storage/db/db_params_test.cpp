/*
 * Tests TDbParams' case-blind replacement and ToPositionalSql's rewriting under different dialect
 * flags. Each case compares the whole output text and, where given, the name list.
 */
#include "storage/db/db_params.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(DbParamsTest, NamesIgnoreCaseAndReplace) {
  TDbParams params;
  params.SetText("Station", "A");
  // Differs only in case from "Station", so it replaces that text value with 5 and adds no entry.
  params.SetInteger("STATION", 5);
  params.SetNull("Port", TDbType::kText);
  ASSERT_EQ(params.entries().size(), 2u);
  ASSERT_NE(params.Find("station"), nullptr);
  EXPECT_EQ(*params.Find("station"), TDbValue::Integer(5));
  EXPECT_TRUE(params.Find("PORT")->IsNull());
  // A null keeps the type it was set with.
  EXPECT_EQ(params.Find("PORT")->type(), TDbType::kText);
  EXPECT_EQ(params.Find("Missing"), nullptr);
}

TEST(DbParamsTest, PositionalTranslation) {
  struct Case {
    const char* Sql;
    char Placeholder;
    const char* Text;
    std::vector<std::string> Names;
  };
  const Case cases[] = {
      {"UPDATE QV_SITES SET LAST_UPDATE = :Timetag  WHERE STATION_ID = :Station AND "
       "(LAST_UPDATE < :Timetag OR LAST_UPDATE IS NULL)",
       '$',
       "UPDATE QV_SITES SET LAST_UPDATE = $1  WHERE STATION_ID = $2 AND "
       "(LAST_UPDATE < $1 OR LAST_UPDATE IS NULL)",
       {"Timetag", "Station"}},
      // Names compare ignoring case; the first spelling is kept.
      {"a = :TimeTag or b = :TIMETAG", '?', "a = ?1 or b = ?1", {"TimeTag"}},
      // Quoted texts, quoted identifiers, comments and casts keep their colons.
      {"SELECT ':x', \"a:b\", x::text, `c:d` -- :y\n, :z /* :w */",
       '?',
       "SELECT ':x', \"a:b\", x::text, `c:d` -- :y\n, ?1 /* :w */",
       {"z"}},
      {"VALUES (:A1,:_b, : c, :9)", '$', "VALUES ($1,$2, : c, :9)", {"A1", "_b"}},
      {"x = 'it''s :not' AND y = :Yes", '$', "x = 'it''s :not' AND y = $1", {"Yes"}},
      {"unterminated ':p", '$', "unterminated ':p", {}},
  };
  for (const Case& c : cases) {
    TSqlDialect dialect;
    dialect.Placeholder = c.Placeholder;
    const TPositionalSql out = ToPositionalSql(c.Sql, dialect);
    EXPECT_EQ(out.Text, c.Text) << c.Sql;
    EXPECT_EQ(out.Names, c.Names) << c.Sql;
  }
}

TEST(DbParamsTest, BackquotesBecomeFoldedIdentifiers) {
  // Placeholder '$' and back-quote folding are set; QuoteOffsetColumn keeps its default false.
  // `INTERVAL` becomes "interval", while :INTERVAL stays a parameter.
  TSqlDialect dialect{'$', true};
  EXPECT_EQ(ToPositionalSql("SET `INTERVAL` = :INTERVAL, `a\"b` = 1", dialect).Text,
            "SET \"interval\" = $1, \"a\"\"b\" = 1");
}

TEST(DbParamsTest, OffsetAsAColumnBecomesAQuotedName) {
  // All three settings are on, so both back-quotes and OFFSET as a column are rewritten.
  TSqlDialect dialect{'$', true, true};
  const struct {
    const char* sql;
    const char* text;
  } cases[] = {
      {"SELECT OFFSET FROM QV_SITESENSORS", "SELECT \"offset\" FROM QV_SITESENSORS"},
      {"SET offset = :OFFSET, SHIFT = 1", "SET \"offset\" = $1, SHIFT = 1"},
      {"(RATING_TABLE, OFFSET, SHIFT)", "(RATING_TABLE, \"offset\", SHIFT)"},
      {"x,offset", "x,\"offset\""},
      // The clause keeps its keyword; longer names and texts are left alone.
      {"LIMIT 5 OFFSET 10", "LIMIT 5 OFFSET 10"},
      {"LIMIT 5 OFFSET :Skip", "LIMIT 5 OFFSET $1"},
      {"GMT_OFFSET, OFFSET_TIME, 'OFFSET'", "GMT_OFFSET, OFFSET_TIME, 'OFFSET'"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToPositionalSql(c.sql, dialect).Text, c.text) << c.sql;
  // Without the rule the word is untouched.
  EXPECT_EQ(ToPositionalSql("SELECT OFFSET FROM T", TSqlDialect{'$', true}).Text,
            "SELECT OFFSET FROM T");
}

}  // namespace
}  // namespace qv
