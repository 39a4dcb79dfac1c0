/*
 * Runs SQL on PostgreSQL through libpq. Open builds the connection parameters and the session
 * settings. Execute turns named-parameter SQL into positional text through Bind, and Prepare
 * prepares it once for each text and set of parameter types. RunBound and Collect then execute it
 * and turn each cell into a TDbValue by its column's type OID. CallProcedure reads a routine's
 * arguments from the catalogue once, through FindProcedure, and binds them by name; after GiveUp
 * every entry point that checks Usable fails with 08006.
 */
#include "platform/db/pg_connection.h"

#include <libpq-fe.h>

#include "storage/db/db_date_time.h"
#include "text/text_helpers.h"

namespace qv {
namespace {

// Type OIDs of the PostgreSQL catalogue that the layer binds or reads.
constexpr Oid kUnknownOid = 0;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kTextOid = 25;
constexpr Oid kOidOid = 26;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;
constexpr Oid kDateOid = 1082;
constexpr Oid kTimeOid = 1083;
constexpr Oid kTimestampOid = 1114;
constexpr Oid kTimestampTzOid = 1184;
constexpr Oid kNumericOid = 1700;

// More prepared statements than this (texts with pasted names) are
// deallocated instead of piling up on the server.
constexpr size_t kMaxPrepared = 64;

// SQLSTATE packed six bits a character, as the server packs it.
int PackSqlState(std::string_view state) {
  // Only the first five characters count. Each one is reduced to six bits after '0' is subtracted
  // and placed at six-bit steps from the low end, so "42P02" gives 4 + (2<<6) + (32<<12) + (0<<18)
  // + (2<<24) = 33685636.
  int code = 0;
  for (size_t i = 0; i < state.size() && i < 5; ++i) {
    code |= ((state[i] - '0') & 0x3F) << (6 * i);
  }
  return code;
}

void SetError(std::string_view state, std::string message, TDbError& error) {
  error.Clear();
  error.State = state;
  // SQLSTATE 23505 (unique violation) gets the layer's kDbKeyViolation instead of its packed
  // value; trailing newlines and spaces of libpq's message are cut off.
  error.Code = state == "23505" ? kDbKeyViolation : PackSqlState(state);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
    message.pop_back();
  }
  error.Message = std::move(message);
}

Oid OidOf(TDbType type) {
  switch (type) {
    case TDbType::kFloat:
      return kFloat8Oid;
    case TDbType::kInteger:
      return kInt8Oid;
    case TDbType::kDateTime:
      return kTimestampOid;
    case TDbType::kText:
      break;
  }
  // Untyped, as a quoted literal: the server takes the type from the context.
  return kUnknownOid;
}

TDbType TypeOf(Oid oid) {
  switch (oid) {
    case kInt2Oid:
    case kInt4Oid:
    case kInt8Oid:
    case kOidOid:
      return TDbType::kInteger;
    case kFloat4Oid:
    case kFloat8Oid:
    case kNumericOid:
      return TDbType::kFloat;
    case kDateOid:
    case kTimeOid:
    case kTimestampOid:
      return TDbType::kDateTime;
    default:
      return TDbType::kText;
  }
}

TDbValue ReadValue(std::string_view text, Oid oid) {
  double date_time = 0;
  int64_t integer = 0;
  // A cell whose text does not parse as its column's type falls through to a text value, so no
  // cell is lost.
  switch (TypeOf(oid)) {
    case TDbType::kInteger:
      if (TextToInt64(text, integer)) return TDbValue::Integer(integer);
      break;
    case TDbType::kFloat:
      if (TextToDouble(text, date_time)) return TDbValue::Float(date_time);
      break;
    case TDbType::kDateTime:
      // A bare time column is parsed with the date 1899-12-30 prefixed; if that fails, the text is
      // tried as a full date-time.
      if (oid == kTimeOid && IsoTextToDateTime("1899-12-30 " + std::string(text), date_time)) {
        return TDbValue::DateTime(date_time);
      }
      if (IsoTextToDateTime(text, date_time)) return TDbValue::DateTime(date_time);
      break;
    case TDbType::kText:
      break;
  }
  return TDbValue::Text(text);
}

std::string QuoteIdent(std::string_view name) {
  std::string out = "\"";
  // Embedded double quotes are doubled, so a"b becomes "a""b".
  for (char c : name) out.append(c == '"' ? "\"\"" : std::string(1, c));
  return out + "\"";
}

// Installed as the notice processor so that server notices are dropped instead of being printed.
void IgnoreNotice(void*, const char*) {}

constexpr char kGivenUp[] = "Connection to the database server lost";

// A libpq result freed on every path.
class Result {
 public:
  explicit Result(PGresult* result) : result_(result) {}
  ~Result() { PQclear(result_); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  PGresult* get() const { return result_; }

 private:
  PGresult* result_;
};

// Lists each routine whose name matches ignoring case, one row per argument in declared order; the
// LEFT JOIN gives a routine with no arguments one row with null argument columns. With an empty
// schema only routines visible on the search path match, and ordering by routine OID keeps
// overloads grouped.
constexpr char kDescribeSql[] =
    "SELECT p.oid AS proc_oid, n.nspname, p.proname, p.prokind, a.type_oid, a.arg_name,"
    " a.arg_mode FROM pg_catalog.pg_proc p"
    " JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace"
    " LEFT JOIN LATERAL unnest(coalesce(p.proallargtypes, p.proargtypes::oid[]),"
    " p.proargnames, p.proargmodes) WITH ORDINALITY AS a(type_oid, arg_name, arg_mode, ord)"
    " ON true"
    " WHERE lower(p.proname) = lower(:Name)"
    " AND (:Schema::text = '' AND pg_catalog.pg_function_is_visible(p.oid)"
    " OR lower(n.nspname) = lower(:Schema::text))"
    " ORDER BY p.oid, a.ord";

// Table columns ('t') and OUT arguments ('o') become kOut, and 'b' becomes kInOut; any other mode,
// or none, becomes kIn.
TDbParamDirection DirectionOf(std::string_view mode) {
  if (mode == "o" || mode == "t") return TDbParamDirection::kOut;
  if (mode == "b") return TDbParamDirection::kInOut;
  return TDbParamDirection::kIn;
}

std::string ValueText(const TDbValue& value) { return value.AsText(); }

}  // namespace

std::unique_ptr<TPgConnection> TPgConnection::Open(const std::string& conninfo,
                                                   const std::string& user,
                                                   const std::string& password, int lock_timeout_ms,
                                                   TDbError& error) {
  // PQconninfoParse yields every option libpq knows, with a null value for unset ones, so user and
  // password can be replaced even when the string omits them; options left empty are not passed
  // on.
  char* parse_error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &parse_error);
  if (!options) {
    SetError("08001", parse_error ? parse_error : "Invalid connection string", error);
    PQfreemem(parse_error);
    return nullptr;
  }
  std::vector<std::string> keys, values;
  bool has_encoding = false, has_timeout = false;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    std::string value = o->val ? o->val : "";
    const std::string_view key = o->keyword;
    if (key == "user" && !user.empty()) value = user;
    if (key == "password" && !password.empty()) value = password;
    if (value.empty()) continue;
    has_encoding |= key == "client_encoding";
    has_timeout |= key == "connect_timeout";
    keys.emplace_back(key);
    values.push_back(std::move(value));
  }
  PQconninfoFree(options);
  // These defaults are added only when the string gives none: LATIN1 client encoding and a
  // 10-second connect timeout. The fallback application name yields to an application_name given
  // in the string.
  if (!has_encoding) keys.emplace_back("client_encoding"), values.emplace_back("LATIN1");
  if (!has_timeout) keys.emplace_back("connect_timeout"), values.emplace_back("10");
  keys.emplace_back("fallback_application_name"), values.emplace_back("qvruradodud");
  std::vector<const char*> key_ptrs, value_ptrs;
  for (size_t i = 0; i < keys.size(); ++i) {
    key_ptrs.push_back(keys[i].c_str());
    value_ptrs.push_back(values[i].c_str());
  }
  key_ptrs.push_back(nullptr);
  value_ptrs.push_back(nullptr);
  // With expand_dbname 0 the values are taken literally and are not parsed again as a connection
  // string.
  PGconn* conn = PQconnectdbParams(key_ptrs.data(), value_ptrs.data(), 0);
  if (PQstatus(conn) != CONNECTION_OK) {
    SetError("08001", PQerrorMessage(conn), error);
    // PQfinish is needed even after a failed connection, to free the PGconn.
    PQfinish(conn);
    return nullptr;
  }
  PQsetNoticeProcessor(conn, IgnoreNotice, nullptr);
  std::unique_ptr<TPgConnection> connection(new TPgConnection(conn));
  // ISO date style makes dates come back in the form IsoTextToDateTime reads, and lock_timeout
  // bounds how long a statement waits for a lock. If the SET fails, the new connection is dropped
  // and closed by its destructor.
  const std::string settings =
      "SET datestyle TO ISO, MDY; SET lock_timeout TO " + std::to_string(lock_timeout_ms);
  if (!connection->ExecuteScript(settings, error)) return nullptr;
  return connection;
}

TPgConnection::~TPgConnection() { PQfinish(conn_); }

bool TPgConnection::Fail(pg_result* result, TDbError& error) {
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const char* message = result ? PQresultErrorMessage(result) : "";
  // When the result carries no message, the connection's last message is used instead, as when
  // libpq returned no result at all.
  if (!message || !*message) message = PQerrorMessage(conn_);
  // A lost connection reports no SQLSTATE of the server.
  SetError(state ? state : "08006", message, error);
  return false;
}

bool TPgConnection::GiveUp(TDbError& error) {
  given_up_ = true;
  // The run's own error stays readable; its state says the connection is gone.
  SetError("08006", error.Message.empty() ? kGivenUp : error.Message, error);
  return false;
}

// Once given up, every later call fails at once with 08006, without touching the connection.
bool TPgConnection::Usable(TDbError& error) const {
  if (!given_up_) return true;
  SetError("08006", kGivenUp, error);
  return false;
}

const TPgConnection::Prepared* TPgConnection::Prepare(const std::string& text,
                                                      const std::vector<unsigned>& types,
                                                      TDbError& error) {
  // The cache key is the text, a \x01 separator, then each type followed by a comma. "SELECT $1"
  // with an int8 parameter keys as "SELECT $1\x0120,", and the same text with other types gets its
  // own statement.
  std::string key = text;
  key += '\x01';
  for (unsigned type : types) key += std::to_string(type) + ",";
  auto found = prepared_.find(key);
  if (found != prepared_.end()) return &found->second;
  // Clearing drops every cached entry, so Prepared pointers handed out earlier stop being valid;
  // binding_run_ set holds this off. next_statement_ keeps counting, so names are never reused
  // after the purge.
  if (prepared_.size() >= kMaxPrepared && !binding_run_) {
    Result cleared(PQexec(conn_, "DEALLOCATE ALL"));
    prepared_.clear();
  }
  Prepared prepared{"qv_" + std::to_string(++next_statement_), static_cast<int>(types.size())};
  // Inside a transaction a refused PREPARE would abort the caller's work
  // (and the retry with typed texts): a savepoint keeps it alive.
  const bool in_transaction = PQtransactionStatus(conn_) == PQTRANS_INTRANS;
  if (in_transaction) Result(PQexec(conn_, "SAVEPOINT qv_prepare"));
  Result result(
      PQprepare(conn_, prepared.Name.c_str(), text.c_str(), prepared.Params, types.data()));
  const bool ok = PQresultStatus(result.get()) == PGRES_COMMAND_OK;
  if (in_transaction) {
    // After a refused PREPARE the transaction stays aborted until it is rolled back to the
    // savepoint. Releasing the savepoint afterwards, on both paths, leaves none behind.
    if (!ok) Result(PQexec(conn_, "ROLLBACK TO SAVEPOINT qv_prepare"));
    Result(PQexec(conn_, "RELEASE SAVEPOINT qv_prepare"));
  }
  if (!ok) {
    Fail(result.get(), error);
    return nullptr;
  }
  // Only a successful PREPARE is cached; a failure returns null with the error filled in by Fail.
  return &prepared_.emplace(std::move(key), std::move(prepared)).first->second;
}

const TPgConnection::Prepared* TPgConnection::PrepareTyped(const std::string& text,
                                                           std::vector<unsigned> types,
                                                           TDbError& error) {
  const Prepared* prepared = Prepare(text, types, error);
  if (!prepared && (error.State == "42P18" || error.State == "42P08")) {
    // The server could not settle the type of an untyped text: send texts as text.
    for (unsigned& type : types) type = type == kUnknownOid ? kTextOid : type;
    prepared = Prepare(text, types, error);
  }
  return prepared;
}

bool TPgConnection::BindValues(const std::string& text, const std::vector<TDbValue>& values,
                               std::vector<unsigned> types, Bound& bound, TDbError& error) {
  bound.Statement = PrepareTyped(text, std::move(types), error);
  if (!bound.Statement) return false;
  // Texts and Nulls run parallel to values; a null value keeps an empty text, and Pointers sends
  // it as a null pointer.
  bound.Texts.assign(values.size(), std::string());
  bound.Nulls.assign(values.size(), false);
  for (size_t i = 0; i < values.size(); ++i) {
    bound.Nulls[i] = values[i].IsNull();
    if (!bound.Nulls[i]) bound.Texts[i] = ValueText(values[i]);
  }
  return true;
}

std::vector<const char*> TPgConnection::Bound::Pointers() const {
  std::vector<const char*> pointers(Texts.size(), nullptr);
  for (size_t i = 0; i < Texts.size(); ++i) {
    if (!Nulls[i]) pointers[i] = Texts[i].c_str();
  }
  return pointers;
}

bool TPgConnection::Run(const std::string& text, const std::vector<TDbValue>& values,
                        std::vector<unsigned> types, TDbRows* rows, TDbError& error) {
  Bound bound;
  if (!BindValues(text, values, std::move(types), bound, error)) return false;
  return RunBound(bound, rows, error);
}

bool TPgConnection::RunBound(const Bound& bound, TDbRows* rows, TDbError& error) {
  const std::vector<const char*> pointers = bound.Pointers();
  // Null lengths and formats send every parameter as text, and result format 0 brings every cell
  // back as text.
  Result result(PQexecPrepared(conn_, bound.Statement->Name.c_str(), bound.Statement->Params,
                               pointers.data(), nullptr, nullptr, 0));
  return Collect(result.get(), rows, error);
}

bool TPgConnection::Collect(PGresult* result, TDbRows* rows, TDbError& error) {
  const ExecStatusType status = PQresultStatus(result);
  // Both a command status and a row status count as success; anything else becomes the error. With
  // rows null the result is not read, as for scripts.
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) return Fail(result, error);
  if (!rows) return true;
  rows->Clear();
  const int columns = PQnfields(result);
  std::vector<std::string> names;
  for (int c = 0; c < columns; ++c) names.emplace_back(PQfname(result, c));
  rows->SetColumns(std::move(names));
  const int count = PQntuples(result);
  for (int r = 0; r < count; ++r) {
    std::vector<TDbValue> row;
    row.reserve(columns);
    for (int c = 0; c < columns; ++c) {
      const Oid oid = PQftype(result, c);
      if (PQgetisnull(result, r, c)) {
        // A null cell still carries the type its column's OID maps to.
        row.push_back(TDbValue::Null(TypeOf(oid)));
      } else {
        row.push_back(ReadValue(
            {PQgetvalue(result, r, c), static_cast<size_t>(PQgetlength(result, r, c))}, oid));
      }
    }
    rows->AddRow(std::move(row));
  }
  return true;
}

bool TPgConnection::Bind(std::string_view sql, const TDbParams& params, Bound& bound,
                         TDbError& error) {
  const std::string key(sql);
  auto found = translated_.find(key);
  if (found == translated_.end()) {
    if (translated_.size() >= kMaxPrepared) translated_.clear();
    found = translated_.emplace(key, ToPositionalSql(sql, TSqlDialect{'$', true, true})).first;
  }
  const TPositionalSql& positional = found->second;
  std::vector<TDbValue> values;
  std::vector<unsigned> types;
  // positional.Names gives the parameter name behind each placeholder in order, so values and
  // types line up with $1, $2 and so on. A name with no value fails with 42P02 before anything is
  // prepared.
  for (const std::string& name : positional.Names) {
    const TDbValue* value = params.Find(name);
    if (!value) {
      SetError("42P02", "Parameter " + name + " has no value", error);
      return false;
    }
    values.push_back(*value);
    types.push_back(OidOf(value->type()));
  }
  return BindValues(positional.Text, values, std::move(types), bound, error);
}

bool TPgConnection::Execute(std::string_view sql, const TDbParams& params, TDbRows* rows,
                            TDbError& error) {
  Bound bound;
  return Usable(error) && Bind(sql, params, bound, error) && RunBound(bound, rows, error);
}

bool TPgConnection::ExecuteScript(std::string_view script, TDbError& error) {
  if (!Usable(error)) return false;
  // PQexec runs every statement of a multi-statement text, and Collect checks the status of the
  // result PQexec returns.
  Result result(PQexec(conn_, std::string(script).c_str()));
  return Collect(result.get(), nullptr, error);
}

const TPgConnection::Procedure* TPgConnection::FindProcedure(std::string_view name,
                                                             TDbError& error) {
  // The cache key ignores case, like the catalogue lookup. Text before the first dot is the
  // schema, so "s.proc" looks for proc in schema s, while a name with no dot searches the visible
  // routines.
  const std::string key = UpperCase(name);
  auto found = procedures_.find(key);
  if (found != procedures_.end()) return &found->second;
  const size_t dot = name.find('.');
  TDbParams params;
  params.SetText("Schema", dot == std::string_view::npos ? "" : name.substr(0, dot));
  params.SetText("Name", dot == std::string_view::npos ? name : name.substr(dot + 1));
  TDbRows rows;
  if (!Execute(kDescribeSql, params, &rows, error)) return nullptr;
  if (rows.empty()) {
    SetError("42883", "Stored procedure " + std::string(name) + " not found", error);
    return nullptr;
  }
  Procedure procedure;
  const bool is_procedure = rows.Value(0, "prokind").AsText() == "p";
  std::string args;
  std::string named_args;  // "name => $1, ...": independent of the declared order
  bool all_named = true;
  for (size_t r = 0; r < rows.size(); ++r) {
    // Only the first routine's rows are used; a row of another overload ends the loop.
    if (rows.Value(r, "proc_oid") != rows.Value(0, "proc_oid")) break;  // an overload
    if (rows.Value(r, "type_oid").IsNull()) continue;                   // no arguments
    TDbProcParam param;
    param.Name = rows.Value(r, "arg_name").AsText();
    const Oid oid = static_cast<Oid>(rows.Value(r, "type_oid").AsInteger());
    param.Type = TypeOf(oid);
    param.Direction = DirectionOf(rows.Value(r, "arg_mode").AsText());
    const std::string mode = rows.Value(r, "arg_mode").AsText();
    // Table columns are never passed. OUT arguments are passed only to a procedure, as null
    // placeholders, because a function returns its OUT values as result columns.
    const bool passed = mode != "t" && (is_procedure || mode != "o");
    procedure.Params.push_back(param);
    if (!passed) continue;
    procedure.ArgTypes.push_back(oid);
    procedure.ArgParams.push_back(procedure.Params.size() - 1);
    const std::string placeholder = "$" + std::to_string(procedure.ArgTypes.size());
    args += (args.empty() ? "" : ", ") + placeholder;
    named_args += (named_args.empty() ? "" : ", ") + QuoteIdent(param.Name) + " => " + placeholder;
    all_named = all_named && !param.Name.empty();
  }
  // Named notation is used only when every passed argument has a name. For example, f(a int, OUT b
  // int) in schema public gets SELECT * FROM "public"."f"("a" => $1), with Params holding a (in)
  // and b (out) and ArgParams pointing only at a.
  if (all_named) args = named_args;
  const std::string qualified = QuoteIdent(rows.Value(0, "nspname").AsText()) + "." +
                                QuoteIdent(rows.Value(0, "proname").AsText());
  procedure.CallText = (is_procedure ? "CALL " : "SELECT * FROM ") + qualified + "(" + args + ")";
  return &procedures_.emplace(key, std::move(procedure)).first->second;
}

bool TPgConnection::DescribeProcedure(std::string_view name, std::vector<TDbProcParam>& params,
                                      TDbError& error) {
  const Procedure* procedure = FindProcedure(name, error);
  if (!procedure) return false;
  params = procedure->Params;
  return true;
}

bool TPgConnection::BindCall(std::string_view name, const TDbParams& params, Bound& bound,
                             TDbError& error) {
  const Procedure* procedure = FindProcedure(name, error);
  if (!procedure) return false;
  std::vector<TDbValue> values;
  for (size_t index : procedure->ArgParams) {
    const TDbProcParam& param = procedure->Params[index];
    const TDbValue* value = params.Find(param.Name);
    const bool input = param.Direction != TDbParamDirection::kOut;
    // A kOut argument, or one with no value in params, is bound as a null of its type, which keeps
    // its placeholder filled.
    values.push_back(value && input ? *value : TDbValue::Null(param.Type));
  }
  // ArgTypes are the catalogue's own OIDs, none of them 0, so the retry for untyped texts in
  // PrepareTyped changes nothing here.
  return BindValues(procedure->CallText, values, procedure->ArgTypes, bound, error);
}

bool TPgConnection::CallProcedure(std::string_view name, const TDbParams& params, TDbRows* rows,
                                  TDbError& error) {
  Bound bound;
  return Usable(error) && BindCall(name, params, bound, error) && RunBound(bound, rows, error);
}

bool TPgConnection::InTransaction() const {
  // A given-up connection reports no transaction, whatever libpq's status says.
  return !given_up_ && PQtransactionStatus(conn_) == PQTRANS_INTRANS;
}

}  // namespace qv
