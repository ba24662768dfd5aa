// The metrics in the Prometheus text format (version 0.0.4).
#pragma once

#include <string>

#include "api/exchange_metrics.h"
#include "jobs/bridge_state.h"
#include "jobs/job_store.h"

namespace meridox::api {

struct TMetricsInput {
  jobs::TJobCounts Jobs;
  TExchangeMetrics::TSnapshot Exchanges;
  jobs::TBridgeSnapshot Bridge;
  std::size_t QueueLength = 0;
};

std::string MetricsText(const TMetricsInput& input);

}  // namespace meridox::api
