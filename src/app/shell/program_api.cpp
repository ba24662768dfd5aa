/*
 * Builds the API host's services from the program's parts, together with the headless prompts that
 * answer operations started through the API.
 */
#include "app/shell/program_api.h"

#include "app/shell/operation_runner.h"
#include "jobs/prompts.h"
#include "meridox_version.h"

namespace meridox::app {
namespace {

api::TApiHostServices HostServices(const TProgramApiParts& parts, jobs::TPrompts& prompts) {
  api::TApiHostServices services;
  services.Manager = parts.Manager;
  services.Config = parts.Config;
  services.Logger = parts.Logger;
  services.Notices = parts.Notices;
  if (parts.Operations != nullptr) {
    // Set only when the parts carry a runner. Each call runs the named operation with the headless
    // prompts, and an unknown name fails without touching the ECR.
    services.Operations = [runner = parts.Operations, &prompts](std::string_view name) {
      const TOperationOutcome outcome = runner->Run(name, &prompts);
      return api::TOperationOutcome{outcome.Ok, outcome.Message};
    };
  }
  services.Version = MERIDOX_VERSION_TEXT;
  services.Home = parts.Home;
  services.WatchedFolder = parts.WatchedFolder;
  services.Clock = parts.Clock;
  return services;
}

}  // namespace

// The prompts use the parts' clock, or the system clock when none is given. host_'s operation
// callback keeps a reference to them, so they must live as long as host_.
TProgramApi::TProgramApi(const TProgramApiParts& parts)
    : prompts_(std::make_unique<jobs::THeadlessPrompts>(
          parts.Clock != nullptr ? *parts.Clock : platform::SystemClock())),
      host_(HostServices(parts, *prompts_)) {}

TProgramApi::~TProgramApi() = default;

}  // namespace meridox::app
