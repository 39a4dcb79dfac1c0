"use strict";
// HistoryRead (raw, by time range, forward) of STATION.SENSOR variables,
// answered from the rows of the server's primary SQL option, a page at a
// time. A page that is not the last comes with a continuation point: the
// session keeps (item, range, last row) under it, at most
// MAX_POINTS_PER_SESSION at once (the oldest goes first), until the next
// page is read or the client releases it.
const crypto = require("crypto");
const { StatusCodes, HistoryReadResult, HistoryData, DataValue, ReadRawModifiedDetails } = require("node-opcua");
const { textToVariant } = require("./values");

const MAX_POINTS_PER_SESSION = 10;
// Rows of one page when the client asks for all of them (numValuesPerNode 0).
const DEFAULT_PAGE = 1000;
// Rows one page may hold at most, whatever the client asks.
const MAX_PAGE = 10000;

// Bus errors of History, and the status codes they answer.
const HISTORY_ERRORS = {
  "net.quvanet.QVRuraDodud.Cache.Error.NoHistory": StatusCodes.BadHistoryOperationUnsupported,
  "net.quvanet.QVRuraDodud.Cache.Error.HistoryFailed": StatusCodes.BadHistoryOperationInvalid,
  "org.freedesktop.DBus.Error.AccessDenied": StatusCodes.BadUserAccessDenied,
  "org.freedesktop.DBus.Error.ServiceUnknown": StatusCodes.BadCommunicationError,
  "org.freedesktop.DBus.Error.NoReply": StatusCodes.BadTimeout,
};

function isMinDate(date) {
  return !date || date.getTime() <= Date.UTC(1601, 0, 1);
}

class History {
  constructor(cacheBus) {
    this.bus = cacheBus;
    this.points = new WeakMap(); // session -> Map(hex point -> state)
  }

  pointsOf(session) {
    let points = this.points.get(session);
    if (!points) {
      points = new Map();
      this.points.set(session, points);
    }
    return points;
  }

  // The variable's historyRead: (context, item name, details, continuation
  // data, callback(err, HistoryReadResult)).
  read(context, item, details, continuation, callback) {
    const answer = (statusCode, values = [], point = null) =>
      callback(null, new HistoryReadResult({
        statusCode,
        continuationPoint: point,
        historyData: new HistoryData({ dataValues: values }),
      }));
    if (!(details instanceof ReadRawModifiedDetails) || details.isReadModified) {
      return answer(StatusCodes.BadHistoryOperationUnsupported);
    }
    const points = this.pointsOf(context.session || context);
    let state;
    if (continuation && continuation.continuationPoint && continuation.continuationPoint.length > 0) {
      const key = continuation.continuationPoint.toString("hex");
      state = points.get(key);
      points.delete(key);
      if (!state || state.item !== item) return answer(StatusCodes.BadContinuationPointInvalid);
      if (continuation.releaseContinuationPoints) return answer(StatusCodes.Good);
    } else {
      if (continuation && continuation.releaseContinuationPoints) return answer(StatusCodes.Good);
      // Forward reads only: a start before the end, both given.
      if (isMinDate(details.startTime) || isMinDate(details.endTime) ||
          details.endTime.getTime() < details.startTime.getTime()) {
        return answer(StatusCodes.BadHistoryOperationUnsupported);
      }
      const per = details.numValuesPerNode || 0;
      state = {
        item,
        start: details.startTime.getTime(),
        end: details.endTime.getTime(),
        afterTime: details.startTime.getTime() - 1,
        afterSource: "",
        page: Math.min(per === 0 ? DEFAULT_PAGE : per, MAX_PAGE),
      };
    }
    this.bus.history(state.item, state.start, state.end, state.afterTime, state.afterSource, state.page).then(
      ({ rows, more }) => {
        const values = rows.map((row) => new DataValue({
          value: textToVariant(row.value),
          statusCode: StatusCodes.Good,
          sourceTimestamp: new Date(row.time),
          serverTimestamp: new Date(row.time),
        }));
        if (!more) return answer(values.length ? StatusCodes.Good : StatusCodes.GoodNoData, values);
        const last = rows[rows.length - 1];
        state.afterTime = last.time;
        state.afterSource = last.source;
        const point = crypto.randomBytes(16);
        if (points.size >= MAX_POINTS_PER_SESSION) points.delete(points.keys().next().value);
        points.set(point.toString("hex"), state);
        answer(StatusCodes.Good, values, point);
      },
      (error) => answer(HISTORY_ERRORS[error.name] || StatusCodes.BadHistoryOperationInvalid));
  }
}

module.exports = { History, MAX_POINTS_PER_SESSION };
