// The document formats' view of a reading: the series (station, sensor and
// their setup) and the point of an exchange record.
#ifndef QV_STORAGE_EXCHANGE_EXCHANGE_SERIES_OF_H_
#define QV_STORAGE_EXCHANGE_EXCHANGE_SERIES_OF_H_

#include "storage/exchange/exchange_record.h"
#include "storage/exchange/exchange_series.h"

namespace qv {

// The series of the record's station and sensor, without points.
TExchangeSeries SeriesOf(const TExchangeRecord& record);

// The record as a point: its local time with its offset; its number; for a
// text value, or a value that reads as no number at all ("ERR"), the text;
// for an empty value or a spelled-out one that is not finite ("NaN",
// "inf"), neither (a missing value).
TExchangePoint PointOf(const TExchangeRecord& record);

}  // namespace qv

#endif  // QV_STORAGE_EXCHANGE_EXCHANGE_SERIES_OF_H_
