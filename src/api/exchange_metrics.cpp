/*
 * Accumulates exchange counts, failures by error code and a duration histogram under one mutex;
 * Snapshot copies all of it under that same lock.
 */
#include "api/exchange_metrics.h"

namespace meridox::api {

void TExchangeMetrics::Record(const link::TExchangeRecord& record) {
  const double seconds = std::chrono::duration<double>(record.Duration).count();
  std::lock_guard<std::mutex> lock(mutex_);
  ++data_.Exchanges;
  if (!record.Ok)
    ++data_.FailuresByCode[record.ErrCode];
  // Cumulative: a 0.03 s exchange counts in each bucket from 0.05 up, and one over 30 s only in
  // Count.
  for (std::size_t i = 0; i < kBuckets.size(); ++i)
    if (seconds <= kBuckets[i])
      ++data_.BucketCounts[i];
  ++data_.Count;
  data_.SumSeconds += seconds;
}

TExchangeMetrics::TSnapshot TExchangeMetrics::Snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return data_;
}

}  // namespace meridox::api
