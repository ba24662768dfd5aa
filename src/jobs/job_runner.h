// Submitted jobs in the worker's pass: they run through the same status check, packing
// and checks as a command file's lines, one at a time, in arrival order with the folder's
// files, and with no pause after them.
#pragma once

#include <functional>

namespace meridox::jobs {

class TManager;
class TJobStore;

// Whether the store (may be null) has jobs waiting to run.
bool HasQueuedJobs(const TJobStore* store);

// One pass of the worker, which holds the ECR: the queued jobs that arrived before the
// oldest command file waiting in the folder, then the folder (folder_pass, may be empty),
// then the jobs that remain. Jobs stop, staying queued, when the ECR does not answer.
void RunPassWithJobs(TManager& manager, TJobStore* store, const std::function<void()>& folder_pass);

// Connects a store to a manager before it starts: submissions wake the worker, the
// folder's answered files are listed beside the jobs, and the worker runs jobs also when
// no folder is watched.
void AttachJobStore(TManager& manager, TJobStore& store);

}  // namespace meridox::jobs
