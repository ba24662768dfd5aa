// The API's JSON: jobs, times and errors as integrators read them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "jobs/bridge_state.h"
#include "jobs/job_store.h"

namespace meridox::api {

// ISO 8601 in local time with the offset: "2026-12-12T14:30:05.123+02:00".
std::string IsoLocalTime(jobs::TWallTime at);

nlohmann::json JobJson(const jobs::TJob& job);

// {"error": {"code": code, "message": message}}, serialised.
std::string ErrorBody(std::string_view code, std::string_view message);

}  // namespace meridox::api
