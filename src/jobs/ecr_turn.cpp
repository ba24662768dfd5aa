#include "jobs/ecr_turn.h"

#include "jobs/manager.h"

namespace meridox::jobs {

TEcrTurn::TEcrTurn(TManager& manager, TTake take)
    : FManager(manager), FTaken(take == TTake::ttTake), FGranted(FTaken ? manager.Lock() : true) {}

TEcrTurn::~TEcrTurn() {
  // Also after a refused Lock: UnLock then lets the worker go on unless another operation
  // holds the ECR.
  if (FTaken)
    FManager.UnLock();
}

}  // namespace meridox::jobs
