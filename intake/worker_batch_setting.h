// The worker's batch size setting: how many queued records one batch may
// take. Read from the environment variable QV_WORKER_BATCH: a number of
// records, or "off" (also "0") to store record by record with no batch;
// 1,000 when unset or unreadable.
#ifndef QV_INTAKE_WORKER_BATCH_SETTING_H_
#define QV_INTAKE_WORKER_BATCH_SETTING_H_

namespace qv {

inline constexpr int kDefaultWorkerBatchLimit = 1000;

// The setting as described above; 0 means batching is off.
int WorkerBatchLimitSetting();

// `text` read as the setting ("off", "0", a positive count); the default
// for anything else, a null text included.
int ParseWorkerBatchLimit(const char* text);

}  // namespace qv

#endif  // QV_INTAKE_WORKER_BATCH_SETTING_H_
