// How both programs set the job manager up from the settings, so the window and the
// headless bridge (and the API) cannot drift apart.
#pragma once

namespace meridox {
class TIniConfig;
namespace jobs {
class TManager;
}
}  // namespace meridox

namespace meridox::app {

// Decimal symbol, file encodings (by name; a name that is not one of the six means the
// system's default), field delimiter "/", watched and answer folders, the stopped state of
// a worker without a watched folder, and the [Bridge] choices (VoidOnError). Call before
// the worker starts.
void ConfigureManager(jobs::TManager& manager, const TIniConfig& config);

}  // namespace meridox::app
