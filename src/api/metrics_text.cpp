/*
 * Writes the metrics page as Prometheus text from a TMetricsInput the caller gathers: each metric
 * gets its HELP and TYPE lines from Header, then its samples. Job totals and the bridge gauges
 * come from the job counts and bridge snapshot, the exchange counter, failures and histogram from
 * a TExchangeMetrics snapshot.
 */
#include "api/metrics_text.h"

#include <cstdio>

namespace meridox::api {

namespace {

void Header(std::string& out, const char* name, const char* help, const char* type) {
  out += "# HELP ";
  out += name;
  out += ' ';
  out += help;
  out += "\n# TYPE ";
  out += name;
  out += ' ';
  out += type;
  out += '\n';
}

// %.9g drops trailing zeros, so the bucket bounds print as "0.005", "1" and "2.5" in the le
// labels.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

}  // namespace

std::string MetricsText(const TMetricsInput& in) {
  std::string out;
  Header(out, "meridox_jobs_total", "Jobs finished since the start, by source and outcome.",
         "counter");
  // Writes all six source/outcome pairs, 0 for those never seen, so each series exists from the
  // first scrape.
  for (const jobs::TJobSource source : {jobs::TJobSource::jsApi, jobs::TJobSource::jsFolder}) {
    for (const jobs::TJobState state :
         {jobs::TJobState::jsDone, jobs::TJobState::jsFailed, jobs::TJobState::jsInterrupted}) {
      // Finished is keyed by (source, state); a missing key means no job finished that way.
      const auto it = in.Jobs.Finished.find({source, state});
      const std::uint64_t count = it == in.Jobs.Finished.end() ? 0 : it->second;
      out += "meridox_jobs_total{source=\"";
      out += source == jobs::TJobSource::jsApi ? "api" : "folder";
      out += "\",outcome=\"";
      out += jobs::JobStateName(state);
      out += "\"} " + std::to_string(count) + "\n";
    }
  }
  Header(out, "meridox_lines_sent_total", "Command lines the ECR accepted since the start.",
         "counter");
  out += "meridox_lines_sent_total " + std::to_string(in.Jobs.LinesSent) + "\n";
  Header(out, "meridox_ecr_exchanges_total", "Requests exchanged with the ECR since the start.",
         "counter");
  out += "meridox_ecr_exchanges_total " + std::to_string(in.Exchanges.Exchanges) + "\n";
  Header(out, "meridox_ecr_exchange_failures_total",
         "Failed exchanges with the ECR since the start, by the link's error code.", "counter");
  // Only codes that failed at least once appear, in the map's ascending order of code.
  for (const auto& [code, count] : in.Exchanges.FailuresByCode)
    out += "meridox_ecr_exchange_failures_total{code=\"" + std::to_string(code) + "\"} " +
           std::to_string(count) + "\n";
  Header(out, "meridox_ecr_exchange_duration_seconds", "Duration of exchanges with the ECR.",
         "histogram");
  // BucketCounts is already cumulative, so each bucket prints as stored; the +Inf bucket is Count,
  // every exchange recorded.
  for (std::size_t i = 0; i < TExchangeMetrics::kBuckets.size(); ++i)
    out += "meridox_ecr_exchange_duration_seconds_bucket{le=\"" +
           Number(TExchangeMetrics::kBuckets[i]) + "\"} " +
           std::to_string(in.Exchanges.BucketCounts[i]) + "\n";
  out += "meridox_ecr_exchange_duration_seconds_bucket{le=\"+Inf\"} " +
         std::to_string(in.Exchanges.Count) + "\n";
  out += "meridox_ecr_exchange_duration_seconds_sum " + Number(in.Exchanges.SumSeconds) + "\n";
  out += "meridox_ecr_exchange_duration_seconds_count " + std::to_string(in.Exchanges.Count) + "\n";
  // Prints 1 only when EcrReachable compares equal to true, otherwise 0.
  Header(out, "meridox_ecr_reachable", "1 when the ECR answered the last status request.", "gauge");
  out +=
      std::string("meridox_ecr_reachable ") + (in.Bridge.EcrReachable == true ? "1" : "0") + "\n";
  Header(out, "meridox_queue_length", "Submitted jobs waiting to run.", "gauge");
  out += "meridox_queue_length " + std::to_string(in.QueueLength) + "\n";
  Header(out, "meridox_folder_waiting", "Command files waiting in the watched folder.", "gauge");
  out += "meridox_folder_waiting " + std::to_string(in.Bridge.WaitingFiles) + "\n";
  return out;
}

}  // namespace meridox::api
