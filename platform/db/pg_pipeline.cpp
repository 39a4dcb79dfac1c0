// TPgConnection::ExecuteAll: the statements go out in pipeline mode, a run
// of at most kPipelineRun statements and a sync at a time; the run's results
// are read to its sync before the next run is sent. Sending everything
// before reading anything can fill both sockets' buffers and hang both
// ends; a bounded run's results fit the buffers with room to spare.
//
// Every run leaves pipeline mode before it returns. A run that broke off
// (the connection lost while its statements went out or its results came
// back) may leave results libpq still waits for, and libpq refuses to leave
// pipeline mode over them; a connection left in it would refuse every later
// statement. What is left is read first; when libpq still cannot leave, or
// the connection is bad, the connection is given up as lost.
#include <libpq-fe.h>

#include <algorithm>

#include "platform/db/pg_connection.h"

namespace qv {
namespace {

constexpr size_t kPipelineRun = 100;

// At most this many results and nulls past a run's own are read while
// leaving a broken run.
constexpr size_t kLeftoverSlack = 8;

}  // namespace

bool TPgConnection::ExecuteAll(const std::vector<TDbStatement>& statements,
                               std::vector<TDbRows>* rows, size_t& failed, TDbError& error) {
  if (rows) rows->clear();
  if (!Usable(error)) {
    failed = 0;
    return false;
  }
  for (size_t begin = 0; begin < statements.size(); begin += kPipelineRun) {
    const size_t end = std::min(statements.size(), begin + kPipelineRun);
    if (!RunPipeline(statements, begin, end, rows, failed, error)) return false;
  }
  return true;
}

// Preparing is a round trip of its own and not allowed in pipeline mode:
// every statement of the run is prepared first, and the cache of prepared
// statements may outgrow its bound meanwhile, so that emptying it cannot
// take away a statement the run is about to use.
bool TPgConnection::BindRun(const std::vector<TDbStatement>& statements, size_t begin, size_t end,
                            std::vector<Bound>& bound, size_t& failed, TDbError& error) {
  bound.assign(end - begin, Bound());
  binding_run_ = true;
  bool ok = true;
  for (size_t i = begin; ok && i < end; ++i) {
    const TDbStatement& statement = statements[i];
    ok = statement.Procedure ? BindCall(statement.Sql, statement.Params, bound[i - begin], error)
                             : Bind(statement.Sql, statement.Params, bound[i - begin], error);
    if (!ok) failed = i;
  }
  binding_run_ = false;
  return ok;
}

bool TPgConnection::RunPipeline(const std::vector<TDbStatement>& statements, size_t begin,
                                size_t end, std::vector<TDbRows>* rows, size_t& failed,
                                TDbError& error) {
  std::vector<Bound> bound;
  if (!BindRun(statements, begin, end, bound, failed, error)) return false;
  if (!PQenterPipelineMode(conn_)) {
    failed = begin;
    return Fail(nullptr, error);
  }
  size_t sent = 0;
  for (const Bound& statement : bound) {
    const std::vector<const char*> pointers = statement.Pointers();
    if (!PQsendQueryPrepared(conn_, statement.Statement->Name.c_str(), statement.Statement->Params,
                             pointers.data(), nullptr, nullptr, 0)) {
      break;
    }
    ++sent;
  }
  // The sync ends the run; without it the server would hold the results
  // back and PQgetResult would wait for ever.
  const bool synced = PQpipelineSync(conn_) == 1;
  bool ok = synced && sent == bound.size();
  TDbError drain_error;
  size_t drain_failed = begin;
  if (synced && !DrainPipeline(begin, rows, drain_failed, drain_error)) {
    ok = false;
    failed = drain_failed;
    error = drain_error;
  } else if (!ok) {
    failed = begin + sent;
    Fail(nullptr, error);
  }
  if (!LeavePipeline(synced, bound.size())) return GiveUp(error);
  return ok;
}

bool TPgConnection::LeavePipeline(bool synced, size_t statements) {
  if (PQexitPipelineMode(conn_) == 1) return PQstatus(conn_) == CONNECTION_OK;
  if (PQstatus(conn_) != CONNECTION_OK) return false;
  // Without its sync the server holds the run's results back.
  if (!synced && PQpipelineSync(conn_) != 1) return false;
  int nulls = 0;
  for (size_t left = 2 * statements + kLeftoverSlack; left > 0; --left) {
    PGresult* result = PQgetResult(conn_);
    if (!result) {
      if (PQstatus(conn_) != CONNECTION_OK || ++nulls > 1) break;
      continue;
    }
    nulls = 0;
    const bool sync = PQresultStatus(result) == PGRES_PIPELINE_SYNC;
    PQclear(result);
    if (sync) break;
  }
  return PQexitPipelineMode(conn_) == 1 && PQstatus(conn_) == CONNECTION_OK;
}

// Reads the results of one run up to its sync: each statement's result is
// followed by a null; an error turns those of the statements after it into
// PGRES_PIPELINE_ABORTED.
bool TPgConnection::DrainPipeline(size_t begin, std::vector<TDbRows>* rows, size_t& failed,
                                  TDbError& error) {
  bool ok = true;
  size_t index = begin;
  int nulls = 0;
  for (;;) {
    PGresult* result = PQgetResult(conn_);
    if (!result) {
      // A second null in a row means nothing more will come: the
      // connection broke before the sync arrived.
      if (PQstatus(conn_) == CONNECTION_BAD || ++nulls > 1) {
        if (!ok) return false;
        failed = index;
        return Fail(nullptr, error);
      }
      continue;
    }
    nulls = 0;
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_PIPELINE_SYNC) {
      PQclear(result);
      return ok;
    }
    if (ok && status != PGRES_PIPELINE_ABORTED) {
      TDbRows* target = rows ? &rows->emplace_back() : nullptr;
      if (!Collect(result, target, error)) {
        if (rows) rows->pop_back();
        ok = false;
        failed = index;
      }
    } else if (ok) {
      ok = false;
      failed = index;
      Fail(result, error);
    }
    PQclear(result);
    ++index;
  }
}

}  // namespace qv
