#include "jobs/ecr_turn.h"

#include "jobs/manager.h"

namespace meridox::jobs {

TEcrTurn::TEcrTurn(TManager& manager, TTake take)
    : manager_(manager), taken_(take == TTake::ttTake), granted_(taken_ ? manager.Lock() : true) {}

TEcrTurn::~TEcrTurn() {
  // Also after a refused Lock: UnLock then lets the worker go on unless another operation
  // holds the ECR.
  if (taken_)
    manager_.UnLock();
}

}  // namespace meridox::jobs
