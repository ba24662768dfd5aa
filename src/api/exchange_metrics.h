// Counts and times the ECR exchanges for the metrics page; fed by the link's exchange
// observer on whichever thread exchanges, read by the API's threads.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>

#include "link/hecr_link.h"

namespace meridox::api {

class TExchangeMetrics {
 public:
  // Upper bounds of the duration histogram's buckets, in seconds (+Inf follows).
  static constexpr std::array<double, 12> kBuckets{0.005, 0.01, 0.025, 0.05, 0.1, 0.25,
                                                   0.5,   1,    2.5,   5,    10,  30};

  struct TSnapshot {
    std::uint64_t Exchanges = 0;
    std::map<std::int32_t, std::uint64_t> FailuresByCode;
    std::array<std::uint64_t, kBuckets.size()> BucketCounts{};  // cumulative
    std::uint64_t Count = 0;
    double SumSeconds = 0;
  };

  void Record(const link::TExchangeRecord& record);
  TSnapshot Snapshot() const;

 private:
  mutable std::mutex mutex_;
  TSnapshot data_;
};

}  // namespace meridox::api
